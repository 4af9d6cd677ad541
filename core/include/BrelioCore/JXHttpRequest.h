#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "BrelioCore/JXMemoryStream.h"
#include "BrelioCore/JXProgressCallback.h"
#include "BrelioCore/JXUri.h"

// One HTTP request over WinHTTP. All requests of the process share one
// session, so connections are kept alive across requests and the user's
// proxy settings apply as in other Windows programs. Certificates are
// always verified.
class CJXHttpRequest {
public:
    // Method values of the callers: read, create or submit, replace.
    enum Method { kRead = 0, kSubmit = 1, kReplace = 2 };
    // A response that ends before its Content-Length.
    static constexpr HRESULT E_TRUNCATED = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    // A response body longer than the caller's limit.
    static constexpr HRESULT E_TOO_LARGE = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);

    // A redirect that the request did not follow: it pointed off the
    // request's own scheme, host and port, or it would change the request.
    static constexpr HRESULT E_REDIRECT_REFUSED = HRESULT_FROM_WIN32(12156);  // ERROR_WINHTTP_REDIRECT_FAILED
    // Redirects followed before a request gives up.
    static constexpr int kMaxRedirects = 5;

    // Who follows a redirect. kSameOrigin: the request itself, only to the
    // scheme, host and port it was sent to, and only when the request stays
    // as it was (a 307 or 308, or any redirect of a read); any other
    // redirect ends it with E_REDIRECT_REFUSED, before anything goes to
    // where it points. kFollow: the HTTP stack, to wherever the server
    // points (never from https to http), headers and body included.
    // kReturn: nobody; the 3xx answer is the response, and GetLocation
    // tells where it points, so that a caller that must know where it
    // reads from follows it itself.
    enum class Redirects { kSameOrigin, kFollow, kReturn };

    // The address a redirect from `from` to `location` (absolute or
    // relative) leads to, in `target`, when it has the scheme, host and
    // port of `from` and no user information. False otherwise.
    [[nodiscard]] static bool ResolveSameOriginRedirect(const std::wstring& from, const std::wstring& location,
                                                        std::wstring& target);
    // How a response body that goes into a file is read. kWholeChunks: a
    // megabyte at a time, for speed; under Wine such a read holds the
    // thread until its chunk is full or the body ends, past any cancel.
    // kAsArrived: what has arrived, so that a cancel ends even a body that
    // trickles in.
    enum class FileReads { kWholeChunks, kAsArrived };
    // Tells whether the file a body was read from is still as it was.
    using FileBodyCheck = std::function<HRESULT()>;

    CJXHttpRequest() = default;
    ~CJXHttpRequest();
    CJXHttpRequest(const CJXHttpRequest&) = delete;
    CJXHttpRequest& operator=(const CJXHttpRequest&) = delete;

    // "\r\n"-separated header lines; an empty text adds none.
    void AddHeaders(const wchar_t* text);
    void SetUserAgent(const wchar_t* text);
    // Readies the request; negative means nothing will be sent.
    HRESULT Open(int reserved = 0);
    // Option 6 bounds every wait for data, response headers included.
    HRESULT SetOption(DWORD option, DWORD value, bool reserved = false);
    // kSameOrigin unless set.
    void SetRedirects(Redirects redirects) { m_redirects = redirects; }
    // kWholeChunks unless set.
    void SetFileReads(FileReads reads) { m_fileReads = reads; }
    // A response body longer than `bytes` ends the request with E_TOO_LARGE,
    // before it is read when its Content-Length says so. No limit unless set.
    void SetResponseLimit(ULONGLONG bytes) { m_responseLimit = bytes; }
    // A body read from a file is one version of that file only if nothing
    // wrote to it while it was read. When set, the check runs once the last
    // piece of such a body has been read and before that piece goes out; a
    // failure it returns ends the request with that code there, so that the
    // server never takes the whole body.
    void SetFileBodyCheck(FileBodyCheck check) { m_fileBodyCheck = std::move(check); }

    // Each returns a non-negative value once a complete response arrived.
    HRESULT GetResponse(const CJXUri& uri, int method, const void* body, DWORD length,
                        CJXMemoryStream* response, DWORD flags);
    HRESULT GetResponse(const CJXUri& uri, int method, HANDLE file, CJXMemoryStream* response,
                        DWORD flags);
    HRESULT GetResponse(const CJXUri& uri, int method, HANDLE file, ULONGLONG offset, DWORD length,
                        CJXMemoryStream* response, DWORD flags);

    // Writes the body of a GET into the file, at its current end of data.
    HRESULT Download(const CJXUri& uri, HANDLE file, DWORD flags, IJXProgressCallback* progress,
                     int reserved = 0);

    // Once either event is set, every request of the calling thread ends
    // with E_ABORT: one waiting for the server (to connect, take the body,
    // answer or send the rest of its answer) at once, a new one before
    // anything goes out. A worker's stop then never waits for the server.
    // A request cut short this way leaves its answer unread: the server may
    // have done what it asked. Null events: no checks.
    static void SetThreadCancelEvent(HANDLE event, HANDLE otherEvent = nullptr);

    // WinHTTP reports on its own threads, and may do so after a request
    // was closed (a read still pending ends when the server next sends):
    // a library that is unloaded after a call must not return before it
    // is done. True once WinHTTP has reported every request of this module
    // closed, after which it calls nothing of it; false when some are still
    // open after `milliseconds`.
    [[nodiscard]] static bool WaitUntilAllClosed(DWORD milliseconds);

    DWORD GetStatusCode() const { return m_statusCode; }
    // The Location header of the last response, as the server sent it;
    // empty when it had none.
    const std::wstring& GetLocation() const { return m_location; }
    void Close(bool reserved = false);

private:
    struct Body;
    struct Sink;
    HRESULT Send(const CJXUri& uri, int method, const Body& body, const Sink& sink, DWORD flags);
    // One request to one address. With kSameOrigin, a redirect answer sets
    // `redirected` and leaves its body unread.
    HRESULT SendOnce(const std::wstring& address, int method, const Body& body, const Sink& sink, DWORD flags,
                     bool& redirected);

    std::wstring m_headers;
    std::wstring m_userAgent;
    DWORD m_receiveTimeout = 0;  // 0: WinHTTP's own
    DWORD m_statusCode = 0;
    std::wstring m_location;
    Redirects m_redirects = Redirects::kSameOrigin;
    ULONGLONG m_responseLimit = ~0ULL;
    FileReads m_fileReads = FileReads::kWholeChunks;
    FileBodyCheck m_fileBodyCheck;
    bool m_opened = false;
};
