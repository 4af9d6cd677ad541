/*
 * The sync thread's setup and shared helpers: it builds its environment from the host's settings,
 * checks for a stop, opens storage and reports results. CheckStop reads both the host's stop event
 * and the thread's own stop request. Failed results are recorded on the pass, and NotifyPassEnd
 * reads that record when the pass ends.
 */
#include "BrelioSync/FileSyncThread.h"

#include "BrelioServices/Log.h"
#include "BrelioServices/Settings.h"
#include "BrelioSync/LocalName.h"
#include "BrelioServices/RelativePath.h"
#include "BrelioSync/SyncManager.h"

void CFileSyncThread::Configure(const SyncEnvironment& environment) {
    m_env = environment;
    m_stopSeen = false;
}

SyncEnvironment CFileSyncThread::EnvironmentFromHost(CSyncManager* manager) {
    IEngineHost& host = manager->GetHost();
    const CSettings& settings = host.GetSettings();
    SyncEnvironment environment;
    environment.syncRoot = settings.GetRootDir();
    environment.databasePath = settings.GetLocalStoragePath();
    environment.storageMutex = &host.GetStorageMutex();
    environment.stopEvent = host.GetStopEvent();
    environment.syncManager = manager;
    environment.selectedFolders = &settings.GetSyncFolders();
    return environment;
}

// Once seen, a stop sticks until Configure clears it. Both waits use a zero timeout, so this never
// blocks.
bool CFileSyncThread::CheckStop() {
    if (m_stopSeen) return true;
    if (m_env.stopEvent != nullptr && ::WaitForSingleObject(m_env.stopEvent, 0) == WAIT_OBJECT_0) m_stopSeen = true;
    if (m_stopRequested.Wait(0) == WAIT_OBJECT_0) m_stopSeen = true;
    return m_stopSeen;
}

// A new CLocalStorage is built on each call. Every one shares the host's mutex and the failure
// counter that NotifyPassEnd reports.
CLocalStorage CFileSyncThread::Storage() const {
    return CLocalStorage(m_env.storageMutex, m_env.databasePath.c_str(), m_env.syncRoot.c_str(), &m_storageFailures);
}

std::wstring CFileSyncThread::RootJoin(const std::wstring& relative) const {
    std::wstring path;
    // An empty result means the name could not be joined, so callers test for empty before using
    // it.
    if (!JoinName(m_env.syncRoot.c_str(), relative, path)) path.clear();
    return path;
}

const wchar_t* CFileSyncThread::Relative(const wchar_t* fullPath) const {
    return GetRelativePath(fullPath, m_env.syncRoot.c_str());
}

HRESULT CFileSyncThread::ReportSkipped(const wchar_t* path, bool isFolder, HRESULT reason, const wchar_t* why) {
    Log(L"%s - skipped, %s(0x%x).", path, why, static_cast<unsigned>(reason));
    // Whatever the reason, the item was not brought into agreement.
    m_passIncomplete = true;
    // A wait for the partial sync is no failure and no result to show.
    if (FAILED(reason)) NotifyResult(path, isFolder, reason);
    return reason;
}

BOOL CFileSyncThread::NotifyResult(const wchar_t* path, bool isFolder, HRESULT result) {
    // A failure marks the pass incomplete and an item failed, which turns the end status into
    // incomplete.
    if (FAILED(result)) {
        m_passIncomplete = true;
        m_itemFailed = true;
    }
    return m_env.syncManager->NotifyResult(path, isFolder, result);
}
