/*
 * Reads the sync idle time and the test flag from the per-user settings key, opening it anew on
 * each call, and writes the first-run flag and the settings-change marker, creating the keys when
 * they are absent.
 */
#include "BrelioServices/GlobalSettings.h"

#include <algorithm>
#include <string>

#include "BrelioServices/RegistryKey.h"
#include "BrelioServices/RegistryLayout.h"

using brelio::UniqueRegistryKey;

DWORD GetSyncIdleTime() {
    UniqueRegistryKey key;
    DWORD idle = kDefaultSyncIdleTime;
    // When the key cannot be opened, idle keeps the default; either way the clamp below applies,
    // so a stored 250 comes back as 1000.
    if (brelio::OpenRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath, KEY_READ, key) == ERROR_SUCCESS)
        brelio::ReadRegistryDword(key.Get(), kSyncIdleTimeValue, idle);
    // Set by hand: a value of nothing would poll the drive without a pause.
    return std::max(idle, kMinSyncIdleTime);
}

bool IsTestMode() {
    UniqueRegistryKey key;
    if (brelio::OpenRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath, KEY_READ, key) != ERROR_SUCCESS) return false;
    return brelio::IsRegistryFlagOn(key.Get(), kTestModeValue);
}

LSTATUS SetFirstRun(bool on) {
    UniqueRegistryKey key;
    // Creating rather than opening lets the write succeed before any setting exists.
    const LSTATUS status = brelio::CreateRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath, KEY_WRITE, key);
    if (status != ERROR_SUCCESS) return status;
    return brelio::WriteRegistryDword(key.Get(), kFirstRunValue, on ? 1 : 0);
}

LSTATUS NotifySettingsChange() {
    const std::wstring path = std::wstring(kSettingsKeyPath) + L"\\" + kSettingsChangeSubkey;
    UniqueRegistryKey key;
    const LSTATUS status = brelio::CreateRegistryKey(HKEY_CURRENT_USER, path.c_str(), KEY_WRITE, key);
    if (status != ERROR_SUCCESS) return status;
    // The tick count gives the default value new content, which is the change a watcher notices;
    // the number itself carries no meaning.
    return brelio::WriteRegistryDword(key.Get(), nullptr, ::GetTickCount());
}
