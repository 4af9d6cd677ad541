#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BrelioServices/ApiRecords.h"

// A file sent up as a new item, or a folder made on the drive, whose
// request failed: the drive may have made the item all the same, its
// answer lost on the way, and another device may have renamed or moved it
// since. Until the item is found, or the local one gets a row by other
// means, sending it again could make a second copy.
struct UnansweredSend {
    // The local item's row name, and the drive folder it was sent into.
    std::wstring name;
    bool isFolder = false;
    uint64_t parentId = 0;
    // A folder found made: sending it again takes this id instead.
    uint64_t foundId = 0;
};

// A drive item no row holds, known to the pass, that the send may have
// made: `inSentFolder` when it lies in the folder the send went into,
// `placeFreeHere` when nothing stands here at its place.
struct UnrecordedItem {
    const FileInfo* info = nullptr;
    bool inSentFolder = false;
    bool placeFreeHere = false;
};

// The item the send made: of its kind, where another device leaves it
// after one rename or one move (still in the folder it was sent into, or
// elsewhere under the name it was sent with), and for a file with the same
// content (`sameContent` reads it). Anywhere but at the send's own place,
// an item whose place holds something here is that thing's, made anew
// there (a folder's sent again), not this send's. A folder has no content
// to tell it by, so two that fit leave it as unknown as none: null then,
// and the item is sent again rather than taken for another one.
const FileInfo* FindSentItem(const UnansweredSend& send, const std::vector<UnrecordedItem>& items,
                             const std::function<bool(const FileInfo&)>& sameContent);

// The send failed, yet the drive may have made the item: the service did
// not answer that it refused it (the answer was lost, cut or unreadable,
// or the name is taken there, maybe by the item itself).
bool MayHaveBeenMade(HRESULT result);

// The drive item at the remote path lies in the folder that holds the
// local item of the row name (letter case aside).
bool IsInFolderOf(const std::wstring& remotePath, const std::wstring& rowName);

// The list of sends whose answer is still missing, at most kMaxUnanswered
// of them (the oldest go first): one entry per local item.
class CUnansweredSends {
public:
    static constexpr size_t kMaxUnanswered = 256;

    // A send's outcome: one that may have made the item is remembered,
    // any other forgets it.
    void Note(const std::wstring& name, bool isFolder, uint64_t parentId, HRESULT result);
    void Forget(const std::wstring& name);
    // The folder at the name was found made by a send before: its id.
    bool TakeFoundFolder(const std::wstring& name, uint64_t& folderId);
    bool IsEmpty() const { return m_sends.empty(); }
    std::vector<UnansweredSend>& Sends() { return m_sends; }

private:
    std::vector<UnansweredSend> m_sends;
};
