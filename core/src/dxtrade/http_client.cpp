/*
 * Runs HTTP exchanges on one reused libcurl handle and turns each into a response or an error
 * text. The constructor sets the options that never change; each exchange then sets its URL,
 * headers, method and buffers, because the handle remembers whatever the previous exchange left.
 * During the transfer the callbacks fill an Exchange on the caller's stack, and its contents are
 * moved into the response afterwards. The lock must be held from the first option to the last read
 * of the handle.
 */
#include "dxtrade/http_client.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "dxtrade/curl_handle.hpp"
#include "dxtrade/header_sets.hpp"
#include "text/utf8_text.hpp"

namespace velquor::dxtrade {
namespace {

// What libcurl's callbacks collect during one exchange.
struct Exchange {
    // Set before the transfer starts; left at zero it would refuse any body byte.
    std::size_t max_body_bytes = 0;
    HttpHeaders headers;
    // Kept apart from headers, which is cleared at each new answer, so cookies set by a redirect
    // survive.
    std::vector<std::string> set_cookies;
    std::string body;
    // Tells a stop made by on_body from a genuine write error, since libcurl reports both with the
    // same code.
    bool body_too_large = false;
};

// Text of only spaces and line breaks gives an empty view. For " a b \r\n" the first kept index is
// 1 and the last is 3, so 3 characters remain, inner space included. The result points into the
// argument and must not outlive it.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: passing a negative char to std::tolower is undefined.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Counts decoded bytes, so a small compressed answer that inflates without end is cut too.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    // The subtraction cannot wrap, because the body is never allowed past the limit. With a limit
    // of 10 and 8 bytes held, a chunk of 2 still fits and a chunk of 3 stops the exchange.
    if (size * count > exchange.max_body_bytes - exchange.body.size()) {
        exchange.body_too_large = true;
        return 0;  // libcurl ends the exchange with a write error
    }
    exchange.body.append(data, size * count);
    return size * count;
}

// Called once per header line of every answer, redirects and interim answers included.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line = trim(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) {
        exchange.headers.clear();  // a new answer begins; only the last one's headers count
        // Every path returns the full byte count, since any other number makes libcurl abort the
        // transfer.
        return size * count;
    }
    // Splits at the first colon only, so a value such as a URL keeps its own. The blank line that
    // ends a header block has none and is skipped.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return size * count;
    }
    HttpHeader header{lower_case(trim(line.substr(0, colon))),
                      std::string(trim(line.substr(colon + 1)))};
    if (header.name == "set-cookie") {
        exchange.set_cookies.push_back(header.value);
    }
    exchange.headers.push_back(std::move(header));
    return size * count;
}

// libcurl removes a header written "Name:" and sends "Name;" as the header with an empty
// value. Line breaks inside a value would start a header of their own, so they are dropped.
std::string header_line(const HttpHeader& header) {
    std::string value;
    std::ranges::copy_if(header.value, std::back_inserter(value),
                         [](char c) { return c != '\r' && c != '\n'; });
    return value.empty() ? header.name + ";" : header.name + ": " + value;
}

// Gives null as soon as one append fails, so a request is never sent with part of its headers.
std::unique_ptr<CurlHeaderList> build_header_list(const HttpHeaders& headers) {
    auto list = std::make_unique<CurlHeaderList>();
    for (const auto& header : headers) {
        if (!list->append(header_line(header))) {
            return nullptr;
        }
    }
    if (!list->append("Expect:")) {  // never wait for "100 Continue"
        return nullptr;
    }
    return list;
}

// A variable set to empty text counts as unset, which leaves libcurl's own trust settings in
// place.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Chains option calls and keeps the first failure: later calls are skipped, so code() names the
// option error that started it.
class Options {
  public:
    explicit Options(CURL* handle) : handle_(handle) {}

    template <class T>
    Options& set(CURLoption option, T value) {
        if (code_ == CURLE_OK) {
            code_ = curl_easy_setopt(handle_, option, value);
        }
        return *this;
    }
    CURLcode code() const { return code_; }

  private:
    CURL* handle_;
    CURLcode code_ = CURLE_OK;
};

void set_method(Options& options, const HttpRequest& request) {
    // Static because libcurl keeps the pointer and reads it during the transfer, after this
    // function has returned.
    static const char kEmpty[] = "";
    const bool with_body = request.method == "POST" || request.method == "PUT";
    // PUT is sent as a POST with its verb replaced below, and DELETE as a GET likewise, which is
    // why DELETE carries no body. The size is given explicitly because the body view need not end
    // in a zero byte. A null data pointer would make libcurl ask a read callback for the body, so
    // an empty body points at kEmpty. The body is not copied and must live until the transfer
    // ends.
    if (with_body) {
        options.set(CURLOPT_POST, 1L)
            .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()))
            .set(CURLOPT_POSTFIELDS, request.body.empty() ? kEmpty : request.body.data());
    } else {
        options.set(CURLOPT_HTTPGET, 1L);
    }
    if (request.method != "GET" && request.method != "POST") {
        const std::string method(request.method);
        options.set(CURLOPT_CUSTOMREQUEST, method.c_str());  // libcurl copies the text
    } else {
        // Clears the verb of an earlier exchange; without this a GET after a DELETE would go out
        // as DELETE.
        options.set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    }
}

// Options that stay the same for every exchange of a client.
CURLcode set_fixed_options(CURL* handle, const HttpClientSettings& settings,
                           const std::optional<std::string>& ca_file,
                           const std::optional<std::string>& ca_path) {
    // NOSIGNAL keeps libcurl from using signals for time-outs, which matters when several threads
    // make requests. MAXFILESIZE_LARGE can refuse an answer early from its declared length, while
    // on_body counts the bytes that really arrive.
    Options options(handle);
    options.set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_USERAGENT, kUserAgent.data())
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.request_timeout.count()))
        .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()))
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, settings.max_redirects)
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_body_bytes))
        .set(CURLOPT_ACCEPT_ENCODING, "")  // decode; the sent header is the caller's own
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 2L)
        .set(CURLOPT_WRITEFUNCTION, on_body)
        .set(CURLOPT_HEADERFUNCTION, on_header);
    if (ca_file) {
        options.set(CURLOPT_CAINFO, ca_file->c_str());
    }
    if (ca_path) {
        options.set(CURLOPT_CAPATH, ca_path->c_str());
    }
    return options.code();
}

}  // namespace

std::string body_too_large_message(std::size_t max_body_bytes) {
    return fmt::format("answer body larger than the limit of {} bytes", max_body_bytes);
}

std::string HttpResponse::text() const& {
    return is_valid_utf8(body) ? body : std::string();
}

std::string HttpResponse::text() && {
    return is_valid_utf8(body) ? std::move(body) : std::string();
}

// Does not throw when the handle fails; the reason is stored and returned by each later perform.
// The certificate variables are read once here, so changing them afterwards does not affect this
// client.
HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(settings),
      ca_file_(environment("SSL_CERT_FILE")),
      ca_path_(environment("SSL_CERT_DIR")),
      easy_(std::make_unique<CurlEasy>()) {
    if (easy_->get() == nullptr) {
        setup_error_ = "could not create an HTTP handle";
    } else if (const CURLcode code = set_fixed_options(easy_->get(), settings_, ca_file_, ca_path_);
               code != CURLE_OK) {
        setup_error_ = curl_easy_strerror(code);
    }
}

// Defined here because the header only forward-declares the curl classes, and destroying the
// unique_ptr members needs their full definitions.
HttpClient::~HttpClient() = default;

void HttpClient::use_headers(const HttpHeaders& headers) const {
    // The comparison covers names, values and order, so a new token or cookie forces a rebuild.
    // The old list is freed then, and perform hands the new one to the handle before the next
    // transfer.
    if (header_list_ && headers == sent_headers_) {
        return;
    }
    header_list_ = build_header_list(headers);
    // After a failed build both members are empty, so the next call tries again.
    sent_headers_ = header_list_ ? headers : HttpHeaders{};
}

Transport<HttpResponse> HttpClient::perform(const HttpRequest& request) const {
    std::lock_guard lock(mutex_);
    if (setup_error_) {
        return std::unexpected(TransportError{*setup_error_});
    }
    use_headers(request.headers);
    if (!header_list_) {
        return std::unexpected(TransportError{"out of memory building the request headers"});
    }
    CURL* handle = easy_->get();
    Exchange exchange;
    exchange.max_body_bytes = settings_.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};
    // Copied because libcurl needs zero-terminated text and the request holds only a view.
    const std::string url(request.url);
    Options options(handle);
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_HTTPHEADER, header_list_->get())
        .set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange))
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange))
        .set(CURLOPT_ERRORBUFFER, error_text);
    set_method(options, request);
    // If an option was refused nothing is sent, and its code takes the same error path as a failed
    // transfer.
    const CURLcode code = options.code() == CURLE_OK ? curl_easy_perform(handle) : options.code();
    // The buffers live on this stack frame only.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    // Must come before the general check, which would otherwise report a stop by on_body as a
    // plain write error.
    if (exchange.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(TransportError{body_too_large_message(settings_.max_body_bytes)});
    }
    if (code != CURLE_OK) {
        // libcurl may leave the buffer empty, for example when an option failed, so the code's
        // generic description stands in.
        return std::unexpected(
            TransportError{error_text[0] != '\0' ? error_text : curl_easy_strerror(code)});
    }
    long status = 0;
    char* effective_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective_url);

    HttpResponse response;
    response.status = static_cast<std::uint16_t>(status);
    // The text behind effective_url belongs to the handle, so it is copied while the lock is still
    // held.
    response.url = effective_url != nullptr ? effective_url : url;
    response.headers = std::move(exchange.headers);
    response.set_cookies = std::move(exchange.set_cookies);
    response.body = std::move(exchange.body);
    return response;
}

}  // namespace velquor::dxtrade
