#include "platform/http/http_transfer.h"

#include "platform/http/curl_functions.h"
#include "platform/http/curl_library.h"
#include "platform/net/openssl_library.h"
#include "platform/system/platform_heap.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 10;
// A transfer slower than one byte a second for this long is given up.
constexpr long kStallSeconds = 30;
// Room for the largest body the cap lets through at under 100 KB a second.
constexpr int64_t kDefaultTimeLimitMilliseconds = 15 * 60 * 1000;

std::atomic<int64_t> timeLimitMilliseconds{kDefaultTimeLimitMilliseconds};

// Null until the set-up has loaded libcurl, which it does before any transfer's thread starts.
const CurlFunctions* libcurl = nullptr;
std::atomic<bool> cancelled{false};
// Never destroyed: a request's thread may still read it while the process exits.
auto& testAuthority = *new std::string();

struct Exchange {
    CURL* curl;
    HttpProgress* progress;
    std::vector<uint8_t> body;
    HttpHeaderCollector headers;
    bool overCap = false;
};

// libcurl calls it at least once a second, also while it waits for a connection.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* exchange = static_cast<const Exchange*>(user);
    return cancelled.load(std::memory_order_acquire) || exchange->progress->abort.load(std::memory_order_acquire) ? 1 : 0;
}

// The body grows with the bytes that arrive, never by what the server announces.
size_t AppendBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    // Answering less than was handed over makes libcurl end the transfer.
    if (length > kHttpBodyCap - exchange->body.size()) {
        exchange->overCap = true;
        return 0;
    }
    exchange->body.insert(exchange->body.end(), bytes, bytes + length);
    HttpProgress* progress = exchange->progress;
    if (!progress->receiving.load(std::memory_order_relaxed)) {
        curl_off_t announced = -1;
        libcurl->curl_easy_getinfo(exchange->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        progress->contentLength.store(announced >= 0 && announced <= INT32_MAX ? int32_t(announced) : -1,
                                      std::memory_order_relaxed);
    }
    progress->received.store(int32_t(exchange->body.size()), std::memory_order_relaxed);
    progress->receiving.store(true, std::memory_order_release);
    return length;
}

size_t HeaderLine(char* bytes, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->headers.Line(std::string_view(bytes, size * count));
    return size * count;
}

// libcurl would speak plain HTTP to "http://host:443/"; the port names TLS, so it is fetched as
// https, which only adds verification.
std::string EffectiveUrl(const std::string& url)
{
    constexpr std::string_view plain = "http://";
    if (url.compare(0, plain.size(), plain) != 0) return url;
    const size_t end = std::min(url.find_first_of("/?#", plain.size()), url.size());
    std::string_view authority(url.data() + plain.size(), end - plain.size());
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.ends_with(":443")) return url;
    return "https://" + url.substr(plain.size());
}

void SetMethod(CURL* curl, const HttpRequestSpec& request)
{
    const auto* body = reinterpret_cast<const char*>(request.body.data());
    const auto length = curl_off_t(request.body.size());
    if (request.method == "GET" && !request.hasBody) {
        libcurl->curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (request.method == "HEAD") {
        libcurl->curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    if (request.method != "POST") libcurl->curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || request.hasBody) {
        // libcurl copies nothing: the request outlives the transfer.
        libcurl->curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, length);
        libcurl->curl_easy_setopt(curl, CURLOPT_POSTFIELDS, length > 0 ? body : "");
    }
}

void Configure(CURL* curl, const std::string& url, Exchange* exchange, char* errorText)
{
    libcurl->curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    libcurl->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    libcurl->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    libcurl->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    libcurl->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    libcurl->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!testAuthority.empty()) libcurl->curl_easy_setopt(curl, CURLOPT_CAINFO, testAuthority.c_str());
    libcurl->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    libcurl->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    libcurl->curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeLimitMilliseconds.load(std::memory_order_relaxed)));
    libcurl->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    libcurl->curl_easy_setopt(curl, CURLOPT_WRITEDATA, exchange);
    libcurl->curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderLine);
    libcurl->curl_easy_setopt(curl, CURLOPT_HEADERDATA, exchange);
    libcurl->curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    libcurl->curl_easy_setopt(curl, CURLOPT_XFERINFODATA, exchange);
    libcurl->curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    libcurl->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
}

// The step a failed transfer stopped in, for the console line.
const char* FailedStep(CURL* curl, CURLcode code, int32_t httpStatus)
{
    curl_off_t connected = 0;
    libcurl->curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    const bool noConnection = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                              code == CURLE_COULDNT_CONNECT || code == CURLE_SSL_CONNECT_ERROR ||
                              code == CURLE_PEER_FAILED_VERIFICATION || (httpStatus == 0 && connected == 0);
    if (noConnection) return "connect";
    return httpStatus == 0 ? "send" : "read";
}

struct SlistFree {
    void operator()(curl_slist* list) const { libcurl->curl_slist_free_all(list); }
};

}  // namespace

void HttpHeaderCollector::Line(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        headers_.clear();
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const bool seen = std::any_of(headers_.begin(), headers_.end(), [key](const auto& header) { return header.first == key; });
    if (!seen) headers_.emplace_back(std::string(key), std::string(value));
}

void HttpTransfer_Setup()
{
    if (libcurl != nullptr) return;
    // Written only on success: a failed set-up leaves alone what the threads of earlier requests read.
    // libcurl's TLS is OpenSSL's: initialised here first, it frees nothing at exit (see
    // openssl_library.h), so an exit() while a transfer's thread runs leaves it whole.
    OpenSslLibrary_Load();
    const CurlFunctions* loaded = CurlLibrary_Load();
    if (loaded != nullptr && loaded->curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) libcurl = loaded;
}

HttpTransfer HttpTransfer_Run(const HttpRequestSpec& request, HttpProgress* progress)
{
    HttpTransfer result;
    CURL* curl = libcurl != nullptr && !cancelled.load(std::memory_order_acquire) ? libcurl->curl_easy_init() : nullptr;
    if (curl == nullptr) {
        result.error = "connect: the transfer could not start\n";
        return result;
    }
    Exchange exchange{.curl = curl, .progress = progress, .body = {}, .headers = {}, .overCap = false};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = EffectiveUrl(request.url);
    Configure(curl, url, &exchange, errorText);
    SetMethod(curl, request);
    std::unique_ptr<curl_slist, SlistFree> lines;
    for (const std::string& line : request.headerLines) lines.reset(libcurl->curl_slist_append(lines.release(), line.c_str()));
    // No request of a script asks the server to confirm a body first, and a server that ignores
    // the question would cost each large body a second.
    lines.reset(libcurl->curl_slist_append(lines.release(), "Expect:"));
    libcurl->curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines.get());
    const CURLcode code = libcurl->curl_easy_perform(curl);
    long status = 0;
    libcurl->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = int32_t(status);
    result.complete = code == CURLE_OK;
    if (!result.complete) {
        const char* message = exchange.overCap ? "the body is larger than allowed"
                              : errorText[0] != '\0' ? errorText
                                                     : libcurl->curl_easy_strerror(code);
        result.error = std::string(FailedStep(curl, code, result.httpStatus)) + ": " + message + "\n";
    }
    libcurl->curl_easy_cleanup(curl);
    result.headers = exchange.headers.Headers();
    if (result.complete && !exchange.body.empty()) {
        result.body = static_cast<uint8_t*>(PlatformHeap_Alloc(exchange.body.size()));
        if (result.body == nullptr) {
            result.complete = false;
            result.error = "read: out of memory for the body\n";
            return result;
        }
        std::memcpy(result.body, exchange.body.data(), exchange.body.size());
        result.size = exchange.body.size();
    }
    return result;
}

void HttpTransfer_CancelAll() { cancelled.store(true, std::memory_order_release); }

// No transfer runs any more, so a later set-up (another run in the same process) starts afresh.
void HttpTransfer_Cleanup()
{
    if (libcurl != nullptr) libcurl->curl_global_cleanup();
    libcurl = nullptr;
    cancelled.store(false, std::memory_order_release);
}

void HttpTransfer_SetTimeLimit(int64_t milliseconds)
{
    timeLimitMilliseconds.store(milliseconds > 0 ? milliseconds : kDefaultTimeLimitMilliseconds, std::memory_order_relaxed);
}

void HttpTransfer_SetTestAuthority(const std::string& pemFile) { testAuthority = pemFile; }
