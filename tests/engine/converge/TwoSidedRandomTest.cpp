// Rounds of random creates, edits, renames, moves and deletes of files and
// folders on both sides of a synced tree, the passes after each round, and
// the three rules checked against a model of what each side did.
//
// The first passes of each round meet faults: the stand-in answers a
// seeded share of the requests with a 500, a closed connection, an answer
// cut after a few bytes, or the change made and its answer lost. Then the
// faults stop and the passes run again; only then are the rules checked,
// and also that no content is held twice and no conflict copy holds the
// content of the file it was copied from. Each kind meets 6 percent of the
// requests, or BRELIO_TWO_SIDED_FAULT_PERCENT (at most 25);
// BRELIO_TWO_SIDED_FAULTS_OFF=1 runs without them, to tell a fault's part
// in a failure.
//
// The default run, which CI runs, takes seeds 1 to 32 of three rounds each:
// a seed is its own test of two to four seconds alone (eight to sixteen
// with the rest of the suite running beside it; the 32 take about 40
// seconds of the suite's time on eight cores). BRELIO_TWO_SIDED_RUNS asks
// for more seeds (1 to N, or <first>-<last>), BRELIO_TWO_SIDED_ROUNDS for
// more rounds, and BRELIO_TWO_SIDED_SEED replays one seed alone. A failing
// run prints its seed and operations. BRELIO_TWO_SIDED_TYPE_CHANGES=1 adds
// type changes to the operations: a file replaced by a folder of its name,
// or a folder by a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Seeds.h"
#include "Sha256.h"
#include "TwoSidedTest.h"

using namespace brelio::test;

namespace {

constexpr int kLocal = 0;
constexpr int kRemote = 1;
constexpr int kRoot = 0;
const char* const kSideNames[] = {"local", "remote"};

// One item of the tree during a round, as each side sees it.
struct ModelItem {
    bool folder = false;
    bool inBase = false;
    // Made in place of this item, of the other kind, under its name.
    int replacedBy = 0;
    std::string baseContent;
    int baseParent = kRoot;
    std::string baseName;
    struct SideView {
        bool present = false;  // the side has (or had) the item this round
        bool alive = false;
        int parent = kRoot;
        std::string name;
        std::string content;
        bool edited = false;
    } side[2];

    bool Relocated(int s) const {
        return inBase && side[s].present && (side[s].parent != baseParent || side[s].name != baseName);
    }
    // Edited, or moved somewhere the other side did not move it too.
    bool Changed(int s) const {
        const SideView& other = side[1 - s];
        const bool movedAlike = other.present && other.parent == side[s].parent && other.name == side[s].name;
        return side[s].present && side[s].alive && (side[s].edited || (Relocated(s) && !movedAlike));
    }
};

class TwoSidedRandom : public TwoSidedTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // The converged tree becomes the base of the next round.
    void LoadBase(const DriveTree& state, const std::map<std::string, std::string>& contents) {
        m_items.clear();
        std::map<std::string, int> idOfPath;
        int next = 1;
        for (const auto& [path, hash] : state) {
            ModelItem item;
            item.folder = hash == kFolderMark;
            item.inBase = true;
            if (!item.folder) item.baseContent = contents.at(hash);
            const size_t slash = path.rfind('/');
            item.baseName = slash == std::string::npos ? path : path.substr(slash + 1);
            item.baseParent = slash == std::string::npos ? kRoot : idOfPath.at(path.substr(0, slash));
            for (auto& view : item.side) {
                view.present = view.alive = true;
                view.parent = item.baseParent;
                view.name = item.baseName;
                view.content = item.baseContent;
            }
            idOfPath[path] = next;
            m_items[next++] = item;
        }
        m_nextId = next;
    }

    std::string PathOn(int s, int id) const {
        if (id == kRoot) return "";
        const ModelItem& item = m_items.at(id);
        const std::string parent = PathOn(s, item.side[s].parent);
        return parent.empty() ? item.side[s].name : parent + "/" + item.side[s].name;
    }

    std::vector<int> Alive(int s, std::function<bool(const ModelItem&)> keep) const {
        std::vector<int> ids;
        for (const auto& [id, item] : m_items)
            if (item.side[s].present && item.side[s].alive && keep(item)) ids.push_back(id);
        return ids;
    }

    bool IsWithin(int s, int id, int folder) const {
        for (int at = id; at != kRoot; at = m_items.at(at).side[s].parent)
            if (at == folder) return true;
        return false;
    }

    int Pick(const std::vector<int>& ids) {
        return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(m_random)];
    }

    // Under Wine a watched folder that was renamed keeps reporting what
    // happens inside it under its old path (Windows reports the new one):
    // local changes keep out of folders renamed or moved here earlier in
    // the same round.
    bool IsInsideRenamedHere(int id) const {
        for (const int folder : m_renamedHere)
            if (id != folder && IsWithin(kLocal, id, folder)) return true;
        return false;
    }
    // A folder where a local change may go: not one renamed this round,
    // nor inside one.
    bool IsOpenTarget(int s, int folder) const {
        return s != kLocal || folder == kRoot || (!m_renamedHere.count(folder) && !IsInsideRenamedHere(folder));
    }
    std::vector<int> Changeable(int s, std::function<bool(const ModelItem&)> keep) const {
        std::vector<int> ids = Alive(s, keep);
        if (s == kLocal) std::erase_if(ids, [&](int id) { return IsInsideRenamedHere(id); });
        return ids;
    }

    // A folder to put something in: the root or a live folder.
    int PickFolder(int s) {
        std::vector<int> folders = Alive(s, [](const ModelItem& item) { return item.folder; });
        std::erase_if(folders, [&](int folder) { return !IsOpenTarget(s, folder); });
        folders.push_back(kRoot);
        return Pick(folders);
    }

    std::string NewContent(int s) {
        return "round " + std::to_string(m_round) + " " + kSideNames[s] + " content " + std::to_string(++m_serial) +
               " of seed " + std::to_string(GetParam());
    }

    std::string NewName(bool folder) {
        const std::string stem = "n" + std::to_string(m_round) + "_" + std::to_string(++m_serial);
        return folder ? stem : stem + ".txt";
    }

    void Note(int s, const std::string& text) {
        m_operations << "  round " << m_round << " " << kSideNames[s] << ": " << text << "\n";
    }

    // One random operation on one side, done for real and in the model.
    void Operate(int s) {
        const int kind = std::uniform_int_distribution<int>(0, m_typeChanges ? 13 : 12)(m_random);
        const std::vector<int> files = Changeable(s, [](const ModelItem& item) { return !item.folder; });
        const std::vector<int> any = Changeable(s, [](const ModelItem&) { return true; });
        if (kind <= 2 || any.empty()) {
            Create(s, false);
            return;
        }
        if (kind == 13) return ChangeType(s, Pick(any));
        if (kind == 3) {
            Create(s, true);
            return;
        }
        if (kind <= 6 && !files.empty()) return Edit(s, Pick(files));
        if (kind <= 8) return Rename(s, Pick(any));
        if (kind <= 10) return Move(s, Pick(any));
        return Delete(s, Pick(any));
    }

    // A new item in the folder; `name` empty for a new name.
    int Create(int s, bool folder, int parent = -1, const std::string& name = "") {
        if (parent < 0) parent = PickFolder(s);
        ModelItem item;
        item.folder = folder;
        ModelItem::SideView& view = item.side[s];
        view.present = view.alive = true;
        view.parent = parent;
        view.name = name.empty() ? NewName(folder) : name;
        view.content = folder ? "" : NewContent(s);
        view.edited = !folder;
        const int id = m_nextId++;
        m_items[id] = item;
        const std::string path = PathOn(s, id);
        Note(s, (folder ? "make folder " : "create ") + path);
        if (s == kLocal) {
            if (folder)
                LocalMakeFolder(path);
            else
                LocalWrite(path, view.content);
        } else if (folder) {
            RemoteMakeFolder(path);
        } else {
            RemoteWrite(path, view.content);
        }
        return id;
    }

    // The item deleted and one of the other kind made under its name; a
    // folder made so holds a file.
    void ChangeType(int s, int id) {
        const ModelItem::SideView was = m_items[id].side[s];
        const bool folder = !m_items[id].folder;
        Note(s, "change the type of " + PathOn(s, id) + " (as below)");
        Delete(s, id);
        const int made = Create(s, folder, was.parent, was.name);
        m_items[id].replacedBy = made;
        if (folder) Create(s, false, made);
    }

    void Edit(int s, int id) {
        ModelItem::SideView& view = m_items[id].side[s];
        view.content = NewContent(s);
        view.edited = true;
        const std::string path = PathOn(s, id);
        Note(s, "edit " + path);
        if (s == kLocal) return LocalWrite(path, view.content);
        RemoteWrite(path, view.content);
    }

    void Rename(int s, int id) {
        const std::string path = PathOn(s, id);
        ModelItem::SideView& view = m_items[id].side[s];
        view.name = NewName(m_items[id].folder);
        if (s == kLocal && m_items[id].folder) m_renamedHere.insert(id);
        Note(s, "rename " + path + " to " + view.name);
        if (s == kLocal) return LocalMove(path, PathOn(s, id));
        RemoteRename(path, view.name);
    }

    void Move(int s, int id) {
        std::vector<int> targets = Alive(s, [](const ModelItem& item) { return item.folder; });
        targets.push_back(kRoot);
        std::erase_if(targets, [&](int target) {
            return target == m_items[id].side[s].parent || (target != kRoot && IsWithin(s, target, id)) ||
                   !IsOpenTarget(s, target);
        });
        if (targets.empty()) return Rename(s, id);
        const int target = Pick(targets);
        if (s == kLocal && m_items[id].folder) m_renamedHere.insert(id);
        const std::string path = PathOn(s, id);
        m_items[id].side[s].parent = target;
        const std::string targetPath = PathOn(s, target);
        Note(s, "move " + path + " into /" + targetPath);
        if (s == kLocal) return LocalMove(path, PathOn(s, id));
        RemoteMove(path, targetPath);
    }

    void Delete(int s, int id) {
        const std::string path = PathOn(s, id);
        for (auto& [other, item] : m_items)
            if (item.side[s].present && item.side[s].alive && IsWithin(s, other, id)) item.side[s].alive = false;
        Note(s, "delete " + path);
        if (s == kLocal) return LocalDelete(path);
        RemoteTrash(path);
    }

    // --- what the rules expect of the model ------------------------------

    // Present on one side only: made there this round.
    static bool IsNew(const ModelItem& item) { return !item.inBase; }

    bool Survives(int id, int depth = 0) const {
        const ModelItem& item = m_items.at(id);
        bool survives;
        if (IsNew(item)) {
            const int s = item.side[kLocal].present ? kLocal : kRemote;
            survives = item.side[s].alive;
        } else {
            const bool local = item.side[kLocal].alive;
            const bool remote = item.side[kRemote].alive;
            // A change beats a delete; a plain deletion deletes.
            survives = (local && remote) || (local && item.Changed(kLocal)) || (remote && item.Changed(kRemote));
        }
        if (survives || !item.folder || depth > 64) return survives;
        // A deleted folder comes back to hold what survives in it.
        for (const auto& [other, child] : m_items)
            if (other != id && ExpectedParent(other) == id && Survives(other, depth + 1)) return true;
        return false;
    }

    // The side whose place for the item counts: the remote one when it
    // moved or renamed the item and still has it, else the local one when
    // that did; else the place both sides started from. A move on a side
    // that then deleted the item is gone with it.
    int PlaceSide(const ModelItem& item) const {
        if (IsNew(item)) return item.side[kLocal].present ? kLocal : kRemote;
        if (item.side[kRemote].alive && item.Relocated(kRemote)) return kRemote;
        if (item.side[kLocal].alive && item.Relocated(kLocal)) return kLocal;
        return item.Relocated(kRemote) ? kLocal : kRemote;
    }

    int ExpectedParent(int id) const {
        const ModelItem& item = m_items.at(id);
        return item.side[PlaceSide(item)].parent;
    }

    // The path the rules give the item; empty when its folders loop.
    std::string ExpectedPath(int id) const {
        std::vector<std::string> names;
        std::set<int> seen;
        for (int at = id; at != kRoot; at = ExpectedParent(at)) {
            if (!seen.insert(at).second) return "";
            const ModelItem& item = m_items.at(at);
            names.insert(names.begin(), item.side[PlaceSide(item)].name);
        }
        std::string path;
        for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
        return path;
    }

    std::string ExpectedContent(int id) const {
        const ModelItem& item = m_items.at(id);
        if (IsNew(item)) return item.side[PlaceSide(item)].content;
        // Both edited: the remote content keeps the name, the local one
        // lives on as a conflict copy.
        if (item.side[kRemote].edited && item.side[kRemote].alive) return item.side[kRemote].content;
        if (item.side[kLocal].edited && item.side[kLocal].alive) return item.side[kLocal].content;
        return item.baseContent;
    }

    // The item, or a folder it lies in, survives beside the item of the
    // other kind made in its place: that one keeps the name, and this one
    // lives on under a conflict copy's name, which the model does not know.
    bool IsDisplaced(int id) const {
        int depth = 0;
        for (int at = id; at != kRoot && depth < 64; at = ExpectedParent(at), ++depth) {
            const int replacement = m_items.at(at).replacedBy;
            if (replacement != 0 && Survives(at) && Survives(replacement) &&
                ExpectedPath(at) == ExpectedPath(replacement))
                return true;
        }
        return false;
    }

    // The first passes of a round meet faults, drawn from the seed and the
    // round; what they met is kept for a failure's report.
    void RunPassesWithFaults() {
        RecordLocalChanges();
        ClearLog();
        for (int k = 0; k < 4; ++k) {
            Json::Value fault;
            fault["times"] = -1;
            fault["share"] = m_faultPercent / 100.0;
            fault["seed"] = static_cast<Json::UInt>(GetParam() * 100 + m_round * 10 + k);
            if (k == 0) fault["status"] = 500;
            if (k == 1) fault["close"] = true;
            if (k == 2) fault["truncate"] = static_cast<int>((GetParam() + m_round) % 41);
            if (k == 3) fault["answerLost"] = true;
            AddFault(fault);
        }
        RunPartial();
        RunFull();
        RunPartial();
        ClearFaults();
        for (const Json::Value& entry : Requests()) {
            if (entry["fault"].isNull()) continue;
            m_operations << "  round " << m_round << " fault " << entry["fault"]["action"].asString() << ": "
                         << entry["method"].asString() << " " << entry["path"].asString() << "\n";
        }
    }

    void CheckRules(const DriveTree& state) {
        std::set<std::string> held;
        for (const auto& [path, hash] : state) held.insert(hash);
        std::vector<std::string> mustKeep;
        for (const auto& [id, item] : m_items) {
            if (item.folder) continue;
            for (int s : {kLocal, kRemote})
                if (item.side[s].present && item.side[s].alive && item.side[s].edited)
                    mustKeep.push_back(item.side[s].content);
            // A plain deletion of an item unchanged on the other side deletes it.
            if (!Survives(id) && item.inBase) {
                EXPECT_FALSE(held.count(Sha256Hex(item.baseContent)))
                    << "deleted on one side, unchanged on the other, yet kept: \"" << item.baseContent << "\"";
            }
        }
        EXPECT_TRUE(Kept(mustKeep));

        std::set<std::string> expectedPaths;
        for (const auto& [id, item] : m_items)
            if (Survives(id)) expectedPaths.insert(ExpectedPath(id));
        for (const auto& [id, item] : m_items) {
            if (!Survives(id) || IsDisplaced(id)) continue;
            const std::string path = ExpectedPath(id);
            if (path.empty()) continue;
            const auto found = state.find(path);
            if (found == state.end()) {
                ADD_FAILURE() << "missing at the place the users' actions give it: " << path;
                continue;
            }
            if (item.folder) {
                EXPECT_EQ(found->second, kFolderMark) << path;
            } else {
                EXPECT_EQ(found->second, Sha256Hex(ExpectedContent(id)))
                    << path << " should hold \"" << ExpectedContent(id) << "\"";
            }
            if (!item.inBase) continue;
            // Moved or renamed: nothing brought it back to where it was.
            std::string basePath;
            for (int at = id; at != kRoot; at = m_items.at(at).baseParent)
                basePath = m_items.at(at).baseName + (basePath.empty() ? "" : "/" + basePath);
            if (basePath != path && !expectedPaths.count(basePath)) {
                EXPECT_FALSE(state.count(basePath)) << "moved back or kept at its old place: " << basePath;
            }
        }
    }

    std::map<int, ModelItem> m_items;
    // Folders renamed or moved on the local side in the round under way.
    std::set<int> m_renamedHere;
    int m_nextId = 1;
    int m_round = 0;
    int m_serial = 0;
    bool m_typeChanges = false;
    // The share of requests each kind of fault meets, in percent.
    int m_faultPercent = 6;
    std::mt19937 m_random;
    std::ostringstream m_operations;
};

TEST_P(TwoSidedRandom, EveryRoundConvergesLosesNothingAndKeepsTheUsersActions) {
    m_random.seed(GetParam());
    m_typeChanges = PositiveFromEnvironment("BRELIO_TWO_SIDED_TYPE_CHANGES", 0) != 0;
    const bool faults = PositiveFromEnvironment("BRELIO_TWO_SIDED_FAULTS_OFF", 0) == 0;
    m_faultPercent = std::min(PositiveFromEnvironment("BRELIO_TWO_SIDED_FAULT_PERCENT", 6), 25);
    const ExpectedTree start = {{"A", kFolderMark},       {"A/a1.txt", "a1 base"}, {"A/a2.txt", "a2 base"},
                                {"A/S", kFolderMark},     {"A/S/s1.txt", "s1 base"}, {"B", kFolderMark},
                                {"B/b1.txt", "b1 base"}, {"top.txt", "top base"}};
    ASSERT_NO_FATAL_FAILURE(StartSynced(start));
    std::map<std::string, std::string> contents;
    for (const auto& [path, content] : start)
        if (content != kFolderMark) contents[Sha256Hex(content)] = content;
    LoadBase(LocalState(), contents);

    const int rounds = PositiveFromEnvironment("BRELIO_TWO_SIDED_ROUNDS", 3);
    for (m_round = 1; m_round <= rounds; ++m_round) {
        m_renamedHere.clear();
        for (int s : {kLocal, kRemote}) {
            const int count = std::uniform_int_distribution<int>(1, 3)(m_random);
            for (int op = 0; op < count; ++op) ASSERT_NO_FATAL_FAILURE(Operate(s));
        }
        if (faults) ASSERT_NO_FATAL_FAILURE(RunPassesWithFaults());
        RunPasses();
        const ::testing::AssertionResult converged = Converged();
        EXPECT_TRUE(converged) << "after round " << m_round;
        const DriveTree state = LocalState();
        CheckRules(state);
        for (const auto& [id, item] : m_items)
            for (int s : {kLocal, kRemote})
                if (!item.folder && item.side[s].present) contents[Sha256Hex(item.side[s].content)] = item.side[s].content;
        std::set<std::string> seen;
        for (const auto& [path, hash] : state) {
            if (hash == kFolderMark) continue;
            EXPECT_TRUE(contents.count(hash)) << path << " holds a content nobody wrote";
            EXPECT_TRUE(seen.insert(hash).second) << path << " duplicates the content of another file";
        }
        for (const std::string& copy : IdenticalConflictCopies(state))
            ADD_FAILURE() << copy << " is a conflict copy identical to the file it was copied from";
        if (HasFailure()) {
            std::cout << "Seed " << GetParam() << " failed in round " << m_round
                      << " (replay: BRELIO_TWO_SIDED_SEED=" << GetParam() << "); operations:\n"
                      << m_operations.str();
            return;
        }
        LoadBase(state, contents);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoSidedRandom, ::testing::ValuesIn(SeedsFromEnvironment("BRELIO_TWO_SIDED_SEED", "BRELIO_TWO_SIDED_RUNS", 32)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

}  // namespace
