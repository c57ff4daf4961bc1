#pragma once

#include <string>

#include <curl/curl.h>

// Owners of libcurl's C handles; included only by the .cpp files that drive libcurl.
namespace velquor::dxtrade {

/// One easy handle; its connection cache lives as long as it does. Initialises libcurl's
/// global state once per process before the first handle.
class CurlEasy {
  public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    /// Null when libcurl could not create a handle.
    CURL* get() const { return handle_; }

  private:
    CURL* handle_ = nullptr;
};

/// A request's header list ("Name: value" lines).
class CurlHeaderList {
  public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    /// False when libcurl could not allocate; the list is then unchanged.
    bool append(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

}  // namespace velquor::dxtrade
