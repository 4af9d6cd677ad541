/*
 * Sends the drive service's HTTP requests and builds its URLs and result codes. Each request is a
 * new CJXHttpRequest that PrepareRequest fills with the session header, any extra headers and the
 * user agent, read from two shared buffers that SetAuthHeader and SetUserAgent replace under
 * g_apiLock. SendWith opens the request, runs the send for its verb as a lambda, and Finish closes
 * it and gives S_OK only for status 200. DownloadRaw does the same steps itself. MapResultCode,
 * BuildTenantUrl and IsValidTenantName use no shared state.
 */
#include "BrelioServices/RestFrame.h"

#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/JXSRWLock.h"
#include "BrelioCore/TextConvert.h"
#include "BrelioServices/Log.h"
#include "BuildConfig.h"

namespace {

constexpr DWORD kRequestFlags = 0x80000200;  // always from the network, no UI

CJXSRWLock g_apiLock;
// Empty until SetAuthHeader first runs, so a request sent before that carries an empty session
// header string.
wchar_t g_sessionHeader[kSessionHeaderCapacity] = L"";
wchar_t g_userAgent[kUserAgentCapacity] = L"";

void PrepareRequest(CJXHttpRequest& request, const wchar_t* extraHeaders) {
    // A copy taken under the lock: a sign-in that replaces the session
    // never tears a request's header.
    wchar_t session[kSessionHeaderCapacity];
    wchar_t userAgent[kUserAgentCapacity];
    {
        CJXSRWLockGuard shared(g_apiLock);
        brelio::CopyTerminated(session, kSessionHeaderCapacity, g_sessionHeader);
        brelio::CopyTerminated(userAgent, kUserAgentCapacity, g_userAgent);
    }
    request.AddHeaders(session);
    if (extraHeaders != nullptr) request.AddHeaders(extraHeaders);
    request.SetUserAgent(userAgent);
}

// A request ends at a redirect off its own host (CJXHttpRequest follows
// none): the answer of a server that would steer the session elsewhere.
void LogRefusedRedirect(const CJXHttpRequest& request, const CJXUri& uri, HRESULT sent) {
    // Only the refused-redirect result is logged here; every other failure passes through without
    // a log line.
    if (sent != CJXHttpRequest::E_REDIRECT_REFUSED) return;
    Log(L"Redirect refused(%lu): %s to '%s'.", request.GetStatusCode(), uri.c_str(), request.GetLocation().c_str());
}

HRESULT Finish(CJXHttpRequest& request, const CJXUri& uri, HRESULT sent, RequestStatus& status) {
    request.Close(false);
    LogRefusedRedirect(request, uri, sent);
    // A negative result means the send itself failed, so status.statusCode keeps its old value and
    // callers must check the HRESULT before reading it.
    if (sent < 0) return sent;
    status.statusCode = request.GetStatusCode();
    // Only exactly 200 counts as success: a 201 or 204 also gives API_E_HTTP_STATUS, with the code
    // left in status for the caller.
    return status.statusCode == 200 ? S_OK : API_E_HTTP_STATUS;
}

template <typename Send>
HRESULT SendWith(RequestStatus& status, const CJXUri& uri, const wchar_t* extraHeaders, bool applyTimeout,
                 Send&& send) {
    CJXHttpRequest request;
    PrepareRequest(request, extraHeaders);
    const HRESULT opened = request.Open(0);
    if (opened < 0) return opened;
    // The timeout is set after Open and only when the caller asks for it, which among the senders
    // here only HttpPost does; a receiveTimeout of 0xFFFFFFFF skips the call.
    if (applyTimeout && status.receiveTimeout != 0xFFFFFFFF) request.SetOption(6, status.receiveTimeout, false);
    return Finish(request, uri, send(request), status);
}

}  // namespace

void SetAuthHeader(const wchar_t* text) {
    CJXSRWLockGuard exclusive(g_apiLock, true);
    // A null text clears the header, so signing out can pass nullptr.
    brelio::CopyTerminated(g_sessionHeader, kSessionHeaderCapacity, text ? text : L"");
}

void SetUserAgent(const wchar_t* text) {
    CJXSRWLockGuard exclusive(g_apiLock, true);
    brelio::CopyTerminated(g_userAgent, kUserAgentCapacity, text ? text : L"");
}

std::wstring GetAuthHeader() {
    CJXSRWLockGuard shared(g_apiLock);
    // The std::wstring is built while the lock is held, so the caller gets a whole copy even if a
    // sign-in replaces the header right after.
    return g_sessionHeader;
}

const wchar_t* DriveApiBase() { return BRELIO_DRIVE_API_BASE; }
const wchar_t* MemberApiBase() { return BRELIO_MEMBER_API_BASE; }
const wchar_t* ServiceDomain() { return BRELIO_SERVICE_DOMAIN; }

HRESULT HttpGet(RequestStatus& status, const CJXUri& uri, CJXMemoryStream& response,
                const wchar_t* extraHeaders) {
    return SendWith(status, uri, extraHeaders, false, [&](CJXHttpRequest& r) {
        return r.GetResponse(uri, CJXHttpRequest::kRead, nullptr, 0, &response, kRequestFlags);
    });
}

HRESULT HttpPost(RequestStatus& status, const CJXUri& uri, CJXMemoryStream& response, const void* body,
                 DWORD length, const wchar_t* extraHeaders) {
    return SendWith(status, uri, extraHeaders, true, [&](CJXHttpRequest& r) {
        return r.GetResponse(uri, CJXHttpRequest::kSubmit, body, length, &response, kRequestFlags);
    });
}

HRESULT HttpPostFile(RequestStatus& status, const CJXUri& uri, CJXMemoryStream& response, HANDLE file,
                     const wchar_t* extraHeaders, const CJXHttpRequest::FileBodyCheck& check) {
    return SendWith(status, uri, extraHeaders, false, [&](CJXHttpRequest& r) {
        r.SetFileBodyCheck(check);
        return r.GetResponse(uri, CJXHttpRequest::kSubmit, file, &response, kRequestFlags);
    });
}

HRESULT HttpPut(RequestStatus& status, const CJXUri& uri, CJXMemoryStream& response, const void* body,
                DWORD length, const wchar_t* extraHeaders) {
    return SendWith(status, uri, extraHeaders, false, [&](CJXHttpRequest& r) {
        return r.GetResponse(uri, CJXHttpRequest::kReplace, body, length, &response, kRequestFlags);
    });
}

HRESULT HttpPutFileRange(RequestStatus& status, const CJXUri& uri, CJXMemoryStream& response,
                         HANDLE file, ULONGLONG offset, DWORD length, const wchar_t* extraHeaders,
                         const CJXHttpRequest::FileBodyCheck& check) {
    return SendWith(status, uri, extraHeaders, false, [&](CJXHttpRequest& r) {
        r.SetFileBodyCheck(check);
        return r.GetResponse(uri, CJXHttpRequest::kReplace, file, offset, length, &response, kRequestFlags);
    });
}

ApiErrorCode DownloadRaw(RequestStatus&, uint64_t fileId, HANDLE file) {
    CJXUri uri(DriveApiBase());
    // The id goes in as unsigned decimal: id 42 appends '/files/42?media=raw' to the drive base.
    uri.AppendFormat(L"/files/%llu?media=raw", static_cast<unsigned long long>(fileId));
    CJXHttpRequest request;
    PrepareRequest(request, nullptr);
    const HRESULT opened = request.Open(0);
    if (opened < 0) return opened;
    const HRESULT got = request.Download(uri, file, kRequestFlags, nullptr, 0);
    // The status code is read here and the RequestStatus argument is never written, so only the
    // returned HRESULT reports the outcome.
    const DWORD code = request.GetStatusCode();
    request.Close(false);
    LogRefusedRedirect(request, uri, got);
    if (got < 0) return got;
    return code == 200 ? S_OK : API_E_HTTP_STATUS;
}

ApiErrorCode MapResultCode(int serverCode) {
    static const int kServerCodes[] = {
        -15100000, -15100200, -15100201, -15100202, -15200200, -15300000, -15300100, -15300200,
        -15300700, -15400000, -15400100, -15400200, -15400201, -15400202, -15700000, -15700100,
    };
    // The position in the table is the result: a match at index i gives API_E_FIRST_SERVER_CODE +
    // i (the third entry gives +2), so reordering entries changes the codes; an unknown server
    // code gives API_E_BAD_RESPONSE.
    for (size_t i = 0; i < sizeof(kServerCodes) / sizeof(kServerCodes[0]); ++i) {
        if (kServerCodes[i] == serverCode)
            return static_cast<HRESULT>(static_cast<uint32_t>(API_E_FIRST_SERVER_CODE) + static_cast<uint32_t>(i));
    }
    return API_E_BAD_RESPONSE;
}

std::wstring BuildTenantUrl(const wchar_t* base, const wchar_t* tenant) {
    constexpr size_t kCapacity = 127;  // a 128-character buffer with its terminator
    const std::wstring_view baseText(base ? base : L"");
    const bool https = baseText.size() >= 8 && _wcsnicmp(baseText.data(), L"https://", 8) == 0;
    const size_t schemeLength = https ? 8 : 7;
    std::wstring url;
    auto append = [&](std::wstring_view piece) {
        const size_t room = kCapacity - url.size();
        // Each piece is cut to the room left, so the URL never exceeds 127 characters, and a piece
        // that arrives once it is full is dropped whole.
        url.append(piece.substr(0, room));
    };
    append(baseText.substr(0, schemeLength));
    append(tenant ? tenant : L"");
    append(L".");
    if (baseText.size() > schemeLength) append(baseText.substr(schemeLength));
    return url;
}

bool IsValidTenantName(const wchar_t* tenant) {
    if (tenant == nullptr) return false;
    const size_t length = wcslen(tenant);
    // These are the rules for a single DNS label: 1 to 63 ASCII letters, digits or hyphens, with
    // no hyphen at either end.
    if (length == 0 || length > 63) return false;
    if (tenant[0] == L'-' || tenant[length - 1] == L'-') return false;
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = tenant[i];
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
        if (!ok) return false;
    }
    return true;
}
