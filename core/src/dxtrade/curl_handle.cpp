/*
 * Ties libcurl's handles and header lists to object lifetimes, with the global setup done before
 * the first handle.
 */
#include "dxtrade/curl_handle.hpp"

#include <mutex>

namespace velquor::dxtrade {
namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlEasy::CurlEasy() {
    global_init_once();
    handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
    if (handle_ != nullptr) {
        curl_easy_cleanup(handle_);
    }
}

CurlHeaderList::~CurlHeaderList() {
    if (list_ != nullptr) {
        curl_slist_free_all(list_);
    }
}

bool CurlHeaderList::append(const std::string& line) {
    // Kept apart from list_ because a failed append returns null; assigning that directly would
    // lose the existing list.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) {
        return false;
    }
    list_ = grown;
    return true;
}

}  // namespace velquor::dxtrade
