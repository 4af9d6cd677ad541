/*
 * Dispatches every queued message of the thread except WM_QUIT, which is kept, the last one's code
 * winning, until PostKeptQuit posts it once again.
 */
#include "BrelioUpdate/PendingMessages.h"

void CPendingMessages::Dispatch() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            m_quitKept = true;
            m_quitCode = static_cast<int>(message.wParam);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void CPendingMessages::PostKeptQuit() {
    if (!m_quitKept) return;
    m_quitKept = false;
    ::PostQuitMessage(m_quitCode);
}
