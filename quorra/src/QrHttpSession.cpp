// One load through libcurl: options, the transfer loop and what its results mean.
#include "QrHttpSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer share with the loop.
struct Transfer {
    // The easy handle lets the callbacks ask libcurl about the transfer in progress.
    CURL* easy;
    // The caller's vector, filled in place.
    std::vector<unsigned char>* body;
    // Maximum body size in bytes, from the session's m_nMaxBody.
    std::int64_t limit;
    // Checked by OnBody as each chunk of the body arrives.
    const std::atomic<bool>* abort;
    // Set at the start and refreshed by every header and body callback; Fetch measures the stall
    // from it.
    Clock::time_point lastByte;
    int failure = 0;    // why a callback stopped the transfer
    long response = 0;  // redirects followed before the response that the body is of
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Header lines count as activity, so a slow stream of headers does not trip the stall check.
    t->lastByte = Clock::now();
    // A response after a redirect starts a new body. The status line alone does not
    // tell: a chunked body's trailer comes through here too, and may hold anything.
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        // Example: a 301 followed by a 200. When the 200's status line arrives the count is 1, not
        // 0, so the 301's body is discarded. A trailer line arrives at the same count, so it never
        // clears anything.
        long redirects = 0;
        if (curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK &&
            redirects != t->response) {
            t->response = redirects;
            t->body->clear();
        }
    }
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    t->lastByte = Clock::now();
    // Returning a count other than bytes makes libcurl end the transfer with CURLE_WRITE_ERROR.
    // Describe then maps that back through failure.
    if (t->abort->load(std::memory_order_acquire)) {
        t->failure = QR_E_HTTP_ABORTED;
        return 0;
    }
    std::vector<unsigned char>& body = *t->body;
    // The body is always kept at or below the limit, so this cannot wrap. With limit 1000 and 600
    // bytes held, a 500-byte chunk exceeds the room of 400 and stops the transfer.
    const auto room = static_cast<std::uint64_t>(t->limit) - body.size();
    if (bytes > room) {
        t->failure = QR_E_HTTP_TOO_LARGE;
        return 0;
    }
    try {
        if (body.empty()) {
            // The announced length (already checked against the limit) is taken
            // at once; growth then only serves bodies without one.
            curl_off_t length = -1;
            if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0 && length <= t->limit)
                body.reserve(static_cast<std::size_t>(length));
        }
        if (body.capacity() - body.size() < bytes) {
            // Double, but never past the limit.
            const std::size_t wanted = std::max(body.size() + bytes, body.capacity() * 2);
            body.reserve(std::min<std::size_t>(wanted, static_cast<std::size_t>(t->limit)));
        }
        body.insert(body.end(), data, data + bytes);
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as out of memory instead of escaping through libcurl's
        // C callback.
        t->failure = QR_E_NOMEM;
        return 0;
    }
    return bytes;
}

// The options every load of a session shares; false when libcurl refuses one.
bool Configure(CURL* easy, char* errorBuffer, const CQrHttpSettings& s) {
    // The chain stops at the first option libcurl refuses, and false is returned.
    auto ok = [](CURLcode code) { return code == CURLE_OK; };
    // MAXFILESIZE makes libcurl refuse an announced length above the limit, and FAILONERROR turns
    // statuses of 400 and above into errors. Describe maps each of these outcomes to its own code.
    bool all = ok(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)) &&
               ok(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer)) &&
               ok(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")) &&
               ok(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
               ok(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L)) &&
               ok(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long{QR_HTTP_MAX_REDIRECTS})) &&
               ok(curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L)) &&
               ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L)) &&
               ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)) &&
               ok(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long{s.m_nConnectTimeoutMs})) &&
               ok(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long{s.m_nTransferMs})) &&
               ok(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{s.m_nMaxBody})) &&
               // An empty proxy also keeps libcurl from reading one from the environment.
               ok(curl_easy_setopt(easy, CURLOPT_PROXY, s.m_strProxy.c_str())) &&
               ok(curl_easy_setopt(easy, CURLOPT_USERAGENT, "Orvane/1.0")) &&
               ok(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader)) &&
               ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody));
    // A CA file is set only when one is given; otherwise libcurl's default store is used.
    if (all && !s.m_strCaFile.empty())
        all = ok(curl_easy_setopt(easy, CURLOPT_CAINFO, s.m_strCaFile.c_str()));
    return all;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

std::unique_ptr<CQrHttpSession> CQrHttpSession::Make(const CQrHttpSettings& settings) {
    // Both handles are made up front; one multi handle drives the single easy handle for every
    // load.
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    std::unique_ptr<CQrHttpSession> session;
    if (multi != nullptr && easy != nullptr)
        session.reset(new (std::nothrow) CQrHttpSession(multi, easy, settings));
    // Until the session exists it owns nothing, so both handles are released here.
    if (session == nullptr) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        return nullptr;
    }
    // Returning null here destroys the session, and its destructor releases both handles.
    if (!Configure(easy, session->m_Error, settings))
        return nullptr;
    return session;
}

CQrHttpSession::CQrHttpSession(CURLM* multi, CURL* easy, const CQrHttpSettings& settings)
    : m_pMulti(multi),
      m_pEasy(easy),
      m_nStallMs(settings.m_nStallMs),
      m_nMaxBody(settings.m_nMaxBody),
      m_Error{} {}

CQrHttpSession::~CQrHttpSession() {
    // The easy handle is never left in the multi handle between loads.
    curl_easy_cleanup(m_pEasy);
    // The multi handle is cleaned up after the easy handle.
    curl_multi_cleanup(m_pMulti);
}

void CQrHttpSession::Wake() {
    // Makes a curl_multi_poll that is blocked in Fetch return early, so the loop sees the abort
    // flag without waiting out its timeout.
    curl_multi_wakeup(m_pMulti);
}

// ---------------------------------------------------------------------------
// A load
// ---------------------------------------------------------------------------

int CQrHttpSession::Fetch(const char* url, const std::atomic<bool>& abort,
                          std::vector<unsigned char>& body, std::string& detail) {
    // Clears the previous load's state. Clearing the error buffer keeps Describe from reporting an
    // old message.
    body.clear();
    m_nConnections = 0;
    m_Error[0] = '\0';
    // The Transfer lives on the stack, so the header and write data pointers set below are only
    // valid during this call.
    Transfer t{m_pEasy, &body, m_nMaxBody, &abort, Clock::now()};
    if (curl_easy_setopt(m_pEasy, CURLOPT_URL, url) != CURLE_OK) {
        detail = "not a usable URL";
        return QR_E_HTTP_URL;
    }
    curl_easy_setopt(m_pEasy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(m_pEasy, CURLOPT_WRITEDATA, &t);
    // The only path that adds the handle. Every exit after this point goes through the removal
    // below.
    if (curl_multi_add_handle(m_pMulti, m_pEasy) != CURLM_OK) {
        detail = "no transfer could be started";
        return QR_E_NOMEM;
    }
    const auto stall = std::chrono::milliseconds(m_nStallMs);
    int code = 0;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m_pMulti, &running);
        if (mc != CURLM_OK) {
            detail = curl_multi_strerror(mc);
            code = mc == CURLM_OUT_OF_MEMORY ? QR_E_NOMEM : QR_E_HTTP_TRANSFER;
            break;
        }
        // No transfer is running, so it has finished; its result is read from the multi handle's
        // message queue.
        if (running == 0) {
            int left = 0;
            const CURLMsg* msg = curl_multi_info_read(m_pMulti, &left);
            const CURLcode result =
                msg != nullptr && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_OK;
            code = Describe(result, t.failure, detail);
            break;
        }
        // OnBody only sees the abort flag when data arrives; this check also covers a transfer
        // that has gone quiet.
        if (abort.load(std::memory_order_acquire)) {
            detail = "aborted";
            code = QR_E_HTTP_ABORTED;
            break;
        }
        const auto quiet = Clock::now() - t.lastByte;
        // The stall is measured from the last callback, or from the start when none has run. With
        // a 5000 ms stall and 4200 ms of quiet, the poll below waits at most 801 ms.
        if (quiet >= stall) {
            detail = "nothing received for " + std::to_string(m_nStallMs) + " ms";
            code = QR_E_HTTP_TIMEOUT;
            break;
        }
        // The cast rounds down, and the extra millisecond in the poll keeps the loop from waking
        // just short of the stall limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stall - quiet);
        // libcurl shortens the wait for its own timeouts; Wake ends it at once.
        curl_multi_poll(m_pMulti, nullptr, 0, static_cast<int>(left.count()) + 1, nullptr);
    }
    // The number of new connections this load made, taken before the handle is removed.
    curl_easy_getinfo(m_pEasy, CURLINFO_NUM_CONNECTS, &m_nConnections);
    // Removing a transfer that has not finished closes its connection, so the next
    // load never reads the rest of this one.
    curl_multi_remove_handle(m_pMulti, m_pEasy);
    // On any failure the caller gets an empty body, never a partial one.
    if (code != 0)
        body.clear();
    return code;
}

int CQrHttpSession::Describe(CURLcode result, int callbackFailure, std::string& detail) {
    // libcurl's specific message in the error buffer is preferred over the generic text for the
    // code.
    detail = m_Error[0] != '\0' ? m_Error : curl_easy_strerror(result);
    switch (result) {
        case CURLE_OK:
            return 0;
        case CURLE_WRITE_ERROR:
            // A write error came from one of the callbacks. Its own code (abort, too large or out
            // of memory) is returned; with none recorded, the generic transfer code is used.
            if (callbackFailure == QR_E_HTTP_TOO_LARGE)
                detail = "body larger than " + std::to_string(m_nMaxBody) + " bytes";
            return callbackFailure != 0 ? callbackFailure : QR_E_HTTP_TRANSFER;
        case CURLE_FILESIZE_EXCEEDED:
            detail = "body larger than " + std::to_string(m_nMaxBody) + " bytes";
            return QR_E_HTTP_TOO_LARGE;
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            // With FAILONERROR set, this is the status of 400 or above that stopped the load, e.g.
            // "status 404".
            curl_easy_getinfo(m_pEasy, CURLINFO_RESPONSE_CODE, &status);
            detail = "status " + std::to_string(status);
            return QR_E_HTTP_STATUS;
        }
        // Too many redirects, or a redirect outside http and https, both map to the redirect code.
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return QR_E_HTTP_REDIRECT;
        case CURLE_OPERATION_TIMEDOUT:
            return QR_E_HTTP_TIMEOUT;
        case CURLE_URL_MALFORMAT:
            return QR_E_HTTP_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return QR_E_HTTP_CONNECT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return QR_E_HTTP_TLS;
        case CURLE_OUT_OF_MEMORY:
            return QR_E_NOMEM;
        default:
            return QR_E_HTTP_TRANSFER;
    }
}
