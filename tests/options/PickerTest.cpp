// The remote-folder picker over a seeded drive on the stand-in: what is
// listed, what is ticked, what OK stores and what Cancel leaves.
#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "BrelioApp/RemoteFolderDlg.h"
#include "BrelioApp/StringIds.h"
#include "BrelioCore/StringTable.h"
#include "OptionsFixture.h"
#include "RunBound.h"
#include "WindowPixels.h"

namespace brelio::test {
namespace {

// Fixture for the remote-folder picker. It seeds a drive with a fixed folder tree and runs
// CRemoteFolderDlg modally. A scripted step drives the dialog's tree while the modal loop runs.
class Picker : public OptionsTest {
protected:
    // A and B each hold a child folder that has its own child, A also holds a file, and C is
    // empty. This lets tests tell how deep the picker lists and check that files are left out.
    void SeedDrive() {
        Seed({FolderItem("/A"), FolderItem("/A/A1"), FolderItem("/A/A1/A1x"), FolderItem("/A/A2"),
              FileItem("/A/notes.txt", 10), FolderItem("/B"), FolderItem("/B/B1"), FolderItem("/B/B1/B1x"),
              FolderItem("/C")});
    }
    // Builds the "path=id" text that Describe yields for a stored folder. For example, L"A\\A1" is
    // looked up as "/A/A1" and gives L"A\\A1=" followed by that folder's id. Each wide character
    // is narrowed as is, which suits the ASCII names seeded here.
    std::wstring Entry(const std::wstring& path) {
        std::string remote = "/";
        for (wchar_t c : path) remote += c == L'\\' ? '/' : static_cast<char>(c);
        return path + L"=" + std::to_wstring(FolderId(remote));
    }
    // Stores each backslash path with the id of the same folder on the drive, using the same
    // conversion as Entry. This gives the selection the picker opens with.
    void Fill(CSyncFolderList& list, const std::vector<std::wstring>& paths) {
        for (const std::wstring& path : paths) {
            std::string remote = "/";
            for (wchar_t c : path) remote += c == L'\\' ? '/' : static_cast<char>(c);
            list.Add(path.c_str(), FolderId(remote));
        }
    }
    // Runs the picker on `list` with `step` driving its tree.
    INT_PTR RunPicker(CSyncFolderList& list, std::function<void(HWND dialog, HWND tree)> step) {
        // The step has to be registered before DoModal, because DoModal does not return until the
        // dialog ends. The script hands the step the dialog and its tree control once the dialog
        // exists.
        m_script.OnNextDialog([step](HWND dialog) { step(dialog, ::GetDlgItem(dialog, IDC_FOLDER_TREE)); });
        CRemoteFolderDlg picker(&list, m_program);
        const CRunBound bound("the folder picker's run");
        // The tests expect this to return the id of the button their step pressed.
        return picker.DoModal(m_frame.GetViewWindow());
    }
};

// Expands an item found by its backslash path. A failed ASSERT here returns only from this helper,
// so the caller goes on and the failure is still reported.
void Expand(HWND tree, const std::wstring& path) {
    HTREEITEM item = FindTreeItem(tree, path);
    ASSERT_NE(item, nullptr) << "no item " << testing::PrintToString(path);
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// Toggles the item through its drawn check box, the way a mouse user would.
void Click(HWND tree, const std::wstring& path) {
    HTREEITEM item = FindTreeItem(tree, path);
    ASSERT_NE(item, nullptr) << "no item " << testing::PrintToString(path);
    ClickCheckBox(tree, item);
}

// Toggles the item from the keyboard, so the Space key is checked separately from the click.
void Space(HWND tree, const std::wstring& path) {
    HTREEITEM item = FindTreeItem(tree, path);
    ASSERT_NE(item, nullptr) << "no item " << testing::PrintToString(path);
    PressSpaceOn(tree, item);
}

// Collects every listed item that shows a tick. Using a set makes the comparison ignore the tree's
// order.
std::set<std::wstring> TickedOnScreen(HWND tree) {
    std::set<std::wstring> ticked;
    for (const std::wstring& path : TreeTexts(tree))
        if (IsTicked(tree, FindTreeItem(tree, path))) ticked.insert(path);
    return ticked;
}

// Where the item's check box lies in the tree's client area: the run of
// points left of its text that the tree says are on its state image.
RECT CheckBoxOf(HWND tree, HTREEITEM item) {
    // On input, TVM_GETITEMRECT reads the item handle from the first bytes of the RECT, so the
    // same struct carries the request and the answer.
    RECT text = {};
    *reinterpret_cast<HTREEITEM*>(&text) = item;
    // With wParam TRUE only the text is measured. The message fails for an item that is not
    // visible, and the caller then gets an empty rect.
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) return {};
    // The box takes the row's height. A right edge of zero means no box point has been found yet.
    RECT box = {0, text.top, 0, text.bottom};
    TVHITTESTINFO hit = {};
    hit.pt.y = (text.top + text.bottom) / 2;
    // Steps one pixel at a time from just left of the text toward column 0, hit-testing along the
    // row's middle.
    for (hit.pt.x = text.left - 1; hit.pt.x >= 0; --hit.pt.x) {
        hit.flags = 0;
        ::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        const bool onBox = hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON) != 0;
        if (onBox) {
            // The first hit fixes the right edge, one past that point, and each later hit moves
            // the left edge. If the icon spans x 20 to 35, the result is left 20 and right 36, and
            // the loop stops at 19.
            if (box.right == 0) box.right = hit.pt.x + 1;
            box.left = hit.pt.x;
        } else if (box.right != 0) {
            // Stopping at the first miss after the box keeps the expand button and indent lines
            // further left out of it.
            break;
        }
    }
    // If no point hit the icon, left and right stay 0, giving an empty box.
    return box;
}

// The tree as drawn: each folder's name where the tree puts its row, a
// ticked box unlike an unticked one, and nothing below the last row.
void ExpectTreeDrawn(HWND tree) {
    CWindowPixels pixels;
    ASSERT_TRUE(pixels.Capture(tree));
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    std::vector<int> tickedInk;
    std::vector<int> untickedInk;
    LONG lastRow = 0;
    for (const std::wstring& path : TreeTexts(tree)) {
        const HTREEITEM item = FindTreeItem(tree, path);
        RECT text = {};
        *reinterpret_cast<HTREEITEM*>(&text) = item;
        // Items inside folded folders have no rect and are skipped.
        if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) continue;  // folded
        // A drawn name must leave at least 10 pixels on its text rect that CountDrawn does not
        // count as white.
        EXPECT_GE(pixels.CountDrawn(text, kWhite), 10) << testing::PrintToString(path);
        // Counts pixels within 96 of black inside the item's check box.
        const int ink = pixels.CountNear(CheckBoxOf(tree, item), RGB(0, 0, 0), 96);
        (IsTicked(tree, item) ? tickedInk : untickedInk).push_back(ink);
        lastRow = std::max(lastRow, text.bottom);
    }
    // Both kinds must occur for the comparison to mean anything. In the one case that calls this,
    // C is the unticked one.
    ASSERT_FALSE(tickedInk.empty());
    ASSERT_FALSE(untickedInk.empty());
    // The faintest tick must have at least 5 more dark pixels than the darkest empty box.
    EXPECT_GE(*std::min_element(tickedInk.begin(), tickedInk.end()),
              *std::max_element(untickedInk.begin(), untickedInk.end()) + 5)
        << "a tick's dark pixels";
    // Everything from just below the last row down to the bottom must be white.
    EXPECT_EQ(pixels.CountDrawn({0, lastRow + 1, pixels.Width(), pixels.Height()}, kWhite), 0);
}

// Posting queues the click, so the step returns before the dialog handles the button and ends.
void Press(HWND dialog, int button) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

TEST_F(Picker, TicksAndWhatOkStores) {
    SeedDrive();
    // In the third case A stays unticked, so A1 (stored), A2 (ticked by Space) and B are each
    // stored by their own path rather than under A.
    const struct Case {
        const char* what;
        std::vector<std::wstring> stored;
        std::function<void(HWND tree)> act;
        std::set<std::wstring> ticked;  // on screen once the actions are done
        int button;
        std::vector<std::wstring> result;
    } cases[] = {
        {"ticking a folder ticks its loaded folders", {}, [](HWND t) { Click(t, L"A"); },
         {L"A", L"A\\A1", L"A\\A2"}, IDOK, {L"A"}},
        {"unticking a child of a ticked folder keeps the folder whole", {},
         [](HWND t) { Click(t, L"A"); Expand(t, L"A"); Click(t, L"A\\A1"); }, {L"A", L"A\\A2"}, IDOK, {L"A"}},
        {"an unticked folder stores each ticked child by its full path", {L"A\\A1", L"B"},
         // Reaching A2 shows A's folders, and loads theirs: A1's own is
         // ticked because A1 is stored.
         [](HWND t) { Space(t, L"A\\A2"); }, {L"A\\A1", L"A\\A1\\A1x", L"A\\A2", L"B", L"B\\B1"}, IDOK,
         {L"A\\A1", L"A\\A2", L"B"}},
        {"unticking a folder by the Space key unticks its subtree", {L"B"}, [](HWND t) { Space(t, L"B"); }, {},
         IDOK, {}},
        {"folders loaded later follow the stored selection, not the screen", {L"B"},
         [](HWND t) { Click(t, L"A"); Expand(t, L"A"); Expand(t, L"B"); Expand(t, L"B\\B1"); },
         {L"A", L"A\\A1", L"A\\A2", L"B", L"B\\B1", L"B\\B1\\B1x"}, IDOK, {L"A", L"B"}},
        {"Cancel leaves the selection as it was", {L"B"}, [](HWND t) { Click(t, L"A"); Click(t, L"B"); },
         {L"A", L"A\\A1", L"A\\A2"}, IDCANCEL, {L"B"}},
    };
    // Each case starts from a fresh list filled only from its own stored paths.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncFolderList list;
        Fill(list, c.stored);
        const INT_PTR result = RunPicker(list, [&](HWND dialog, HWND tree) {
            c.act(tree);
            EXPECT_EQ(TickedOnScreen(tree), c.ticked);
            // Only this case takes the screenshot and checks the drawing, chosen by its
            // description text.
            if (std::string(c.what).find("loaded later") != std::string::npos) {
                // A dialog box shows itself once its queue first runs dry;
                // this step came before that.
                ::ShowWindow(dialog, SW_SHOW);
                SaveWindowShot(dialog, L"options-remote-folder-picker");
                ExpectTreeDrawn(tree);
            }
            Press(dialog, c.button);
        });
        // DoModal returns the code of the posted button, so OK and Cancel are told apart here.
        EXPECT_EQ(result, c.button);
        std::vector<std::wstring> expected;
        // The expected list is built through Entry, so the ids come from the seeded drive.
        for (const std::wstring& path : c.result) expected.push_back(Entry(path));
        EXPECT_EQ(Describe(list), expected);
    }
}

TEST_F(Picker, ListsFoldersTwoLevelsAheadAndEachLevelOnce) {
    SeedDrive();
    const uint64_t a1 = FolderId("/A/A1");
    const uint64_t a2 = FolderId("/A/A2");
    CSyncFolderList list;
    // Clearing the log first means only the picker's own listings are counted below.
    ClearLog();
    RunPicker(list, [&](HWND dialog, HWND tree) {
        // The drive's folders and theirs; no file, nothing deeper.
        EXPECT_EQ(TreeTexts(tree),
                  (std::vector<std::wstring>{L"A", L"A\\A1", L"A\\A2", L"B", L"B\\B1", L"C"}));
        // At opening, the children of A's folders have not been listed yet.
        EXPECT_EQ(ListingsOf(a1), 0);
        HTREEITEM a = FindTreeItem(tree, L"A");
        // Two rounds of expanding and collapsing, each followed by clearing TVIS_EXPANDEDONCE.
        // This makes the tree announce both expansions, so a repeated listing would show up in the
        // counts.
        for (int round = 0; round < 2; ++round) {
            ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
            ::SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
            // Forget that it was expanded once, so that the second
            // expansion is announced again.
            TVITEMW item = {};
            item.mask = TVIF_STATE;
            item.hItem = a;
            item.stateMask = TVIS_EXPANDEDONCE;
            item.state = 0;
            ::SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Expanding A loads one level beyond it, so A1's child is in the tree.
        EXPECT_NE(FindTreeItem(tree, L"A\\A1\\A1x"), nullptr);
        Press(dialog, IDOK);
    });
    // Two announced expansions still lead to a single listing of each of A's folders.
    EXPECT_EQ(ListingsOf(a1), 1);
    EXPECT_EQ(ListingsOf(a2), 1);
    EXPECT_EQ(ListingsOf(0), 1);
}

TEST_F(Picker, AnEmptyDriveStoresAnEmptySelection) {
    CSyncFolderList list;
    // The drive is not seeded, so this stored folder cannot appear and nothing can be ticked.
    list.Add(L"Gone", 77);
    const INT_PTR result = RunPicker(list, [](HWND dialog, HWND tree) {
        EXPECT_TRUE(TreeTexts(tree).empty());
        Press(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // OK with nothing ticked replaces the stored selection with an empty one.
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(Picker, ASessionErrorOnTheRootEndsThePickerWithItsMessage) {
    SeedDrive();
    Json::Value fault;
    // The fault matches the root listing, answered with status 200 and an error code in its
    // envelope.
    fault["path"] = "parentId=root";
    fault["envelope"]["resultCode"] = -15400201;
    fault["envelope"]["httpStatus"] = 200;
    AddFault(fault);
    CSyncFolderList list;
    list.Add(L"B", FolderId("/B"));
    // No step is registered: the picker ends itself after the message box, which the script
    // answers with OK.
    m_script.AnswerBox(IDOK);
    CRemoteFolderDlg picker(&list, m_program);
    const CRunBound bound("the folder picker's run");
    // The picker ends with IDCANCEL even though the box was answered with OK.
    EXPECT_EQ(picker.DoModal(m_frame.GetViewWindow()), IDCANCEL);
    EXPECT_EQ(m_script.BoxTexts(), std::vector<std::wstring>{LoadStringText(IDS_DRIVE_SERVICE_DISABLED)});
    // The stored selection is left untouched.
    EXPECT_EQ(Describe(list), std::vector<std::wstring>{Entry(L"B")});
}

TEST_F(Picker, AnotherListingFailureLeavesThatLevelEmpty) {
    SeedDrive();
    Json::Value fault;
    // "(&|$)" requires A's id to end there, so a longer id that begins with the same digits is not
    // matched.
    fault["path"] = "parentId=" + std::to_string(FolderId("/A")) + "(&|$)";
    fault["status"] = 500;
    AddFault(fault);
    CSyncFolderList list;
    const INT_PTR result = RunPicker(list, [](HWND dialog, HWND tree) {
        // A stays in the tree without children, while the other levels are listed as usual.
        EXPECT_EQ(TreeTexts(tree), (std::vector<std::wstring>{L"A", L"B", L"B\\B1", L"C"}));
        Click(tree, L"B");
        Press(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // This failure shows no message box, unlike the session error above.
    EXPECT_TRUE(m_script.BoxTexts().empty());
    EXPECT_EQ(Describe(list), std::vector<std::wstring>{Entry(L"B")});
}

}  // namespace
}  // namespace brelio::test
