#include "platform/http/http_transfer.h"

#include "platform/system/platform_heap.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 10;
// A transfer slower than one byte a second for this long is given up.
constexpr long kStallSeconds = 30;

bool setUp = false;
std::atomic<bool> cancelled{false};

// libcurl calls it at least once a second, also while it waits for a connection.
int Progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return cancelled.load(std::memory_order_acquire) ? 1 : 0; }

size_t AppendBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::vector<uint8_t>*>(user);
    const size_t length = size * count;
    // Answering less than was handed over makes libcurl end the transfer.
    if (length > kHttpBodyCap - body->size()) return 0;
    body->insert(body->end(), bytes, bytes + length);
    return length;
}

void Configure(CURL* curl, const char* url, std::vector<uint8_t>* body)
{
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace

void HttpTransfer_Setup()
{
    if (setUp) return;
    setUp = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

HttpTransfer HttpTransfer_Get(const char* url)
{
    HttpTransfer result;
    CURL* curl = setUp && !cancelled.load(std::memory_order_acquire) ? curl_easy_init() : nullptr;
    if (curl == nullptr) return result;
    std::vector<uint8_t> body;
    Configure(curl, url, &body);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    result.httpStatus = int32_t(status);
    result.complete = code == CURLE_OK;
    if (!body.empty()) {
        result.body = static_cast<uint8_t*>(PlatformHeap_Alloc(body.size()));
        if (result.body == nullptr) return {.httpStatus = result.httpStatus};
        std::memcpy(result.body, body.data(), body.size());
        result.size = body.size();
    }
    return result;
}

void HttpTransfer_CancelAll() { cancelled.store(true, std::memory_order_release); }
