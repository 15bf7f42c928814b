#include "editor/TreeNameTable.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <unordered_map>

namespace tw {

namespace {

constexpr std::uint32_t kNoOwner = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kNamesPerTask = 2048;
// Folders with more entries below them are split over the workers when collecting.
constexpr std::uint32_t kSplitEntries = 4096;
// Levels of the tree walked before the folders below them are walked in parallel.
constexpr std::size_t kTopLevels = 2;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t TestThreads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

// work(i) for every i below count, on up to TestThreads() threads.
template <typename Work>
void ParallelFor(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < std::min(TestThreads(), count); ++t) workers.emplace_back(run);
    run();
}

TreeNodePtr OriginalOf(const TreeNodePtr& node) {
    if (const auto* filtered = dynamic_cast<const FilteredDirectoryNode*>(node.get())) return filtered->OriginalNode();
    return node;
}

// What ProcessDirectoryNode adds for a folder that matched itself.
void AddDirectMatch(const TreeNodePtr& node, TreeNodeList& results) {
    const TreeNodePtr original = OriginalOf(node);
    if (original == node) {
        results.push_back(std::make_shared<FilteredDirectoryNode>(original));
        return;
    }
    const auto shown = AsDirectory(*node)->Children();
    results.push_back(std::make_shared<FilteredDirectoryNode>(original, TreeNodeList(shown.begin(), shown.end()), true));
}

}  // namespace

// A walked part of the tree: entries numbered from 0, names numbered locally.
struct TreeNameTable::Part {
    std::vector<Entry> Entries;
    std::size_t Numbering = 0;            // whose numbers Entry::Name holds
    std::vector<std::uint32_t> Deferred;  // folders at the depth limit, not walked below
    bool Stopped = false;
};

// Name numbers of one thread's parts.
struct TreeNameTable::Numbering {
    std::unordered_map<std::string_view, std::uint32_t> Numbers;
    std::vector<std::string_view> Names;  // views into the nodes
};

void TreeNameTable::Walk(std::span<const TreeNodePtr> nodes, std::size_t depthLimit, Part& part,
                         Numbering& numbering, const std::stop_token& token) {
    struct Level {
        std::span<const TreeNodePtr> Nodes;
        std::size_t Next;
        std::uint32_t Owner;
    };
    std::vector<Level> pending{{nodes, 0, kNoOwner}};
    auto& entries = part.Entries;
    while (!pending.empty()) {
        Level& level = pending.back();
        if (level.Next == level.Nodes.size()) {
            if (level.Owner != kNoOwner) entries[level.Owner].End = std::uint32_t(entries.size());
            pending.pop_back();
            continue;
        }
        const TreeNodePtr& node = level.Nodes[level.Next++];
        if (entries.size() % 4096 == 0 && token.stop_requested()) {
            part.Stopped = true;
            return;
        }
        const std::string_view name = node->Name();
        const auto [found, added] = numbering.Numbers.try_emplace(name, std::uint32_t(numbering.Names.size()));
        if (added) numbering.Names.push_back(name);
        const auto* folder = AsDirectory(*node);
        const Kind kind = folder ? Kind::Folder
                          : dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(node.get()) ? Kind::File
                                                                                        : Kind::Other;
        if (entries.size() >= kNoOwner - 1) {
            part.Stopped = true;  // too many entries for the table: the caller walks the tree
            return;
        }
        const auto number = std::uint32_t(entries.size());
        entries.push_back({&node, number + 1, found->second, kind, false});
        if (!folder) continue;
        if (pending.size() > depthLimit) {
            part.Deferred.push_back(number);
        } else {
            pending.push_back({folder->Children(), 0, number});  // `level` is not used after this
        }
    }
}

std::shared_ptr<const TreeNameTable> TreeNameTable::Build(std::span<const TreeNodePtr> roots, std::stop_token token) {
    auto table = std::make_shared<TreeNameTable>();
    table->roots_.assign(roots.begin(), roots.end());

    // The top levels on this thread; the folders below them walked in parallel.
    const std::size_t threads = TestThreads();
    std::vector<Numbering> numberings(threads + 1);
    Part top;
    top.Numbering = threads;
    Walk(table->roots_, kTopLevels, top, numberings[threads], token);
    if (top.Stopped) return nullptr;
    std::vector<Part> parts(top.Deferred.size());
    {
        std::atomic<std::size_t> next{0};
        const auto work = [&](std::size_t thread) {
            for (std::size_t i = next++; i < parts.size(); i = next++) {
                const auto* folder = AsDirectory(**top.Entries[top.Deferred[i]].Node);
                parts[i].Numbering = thread;
                Walk(folder->Children(), SIZE_MAX, parts[i], numberings[thread], token);
                if (parts[i].Stopped) return;
            }
        };
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < std::min(threads, parts.size()); ++t) workers.emplace_back(work, t);
        work(0);
    }
    std::size_t total = top.Entries.size();
    for (const auto& part : parts) {
        if (part.Stopped) return nullptr;
        total += part.Entries.size();
    }
    if (total >= kNoOwner - 1) return nullptr;

    // Entry numbers: each deferred folder is followed by its part's entries.
    std::vector<std::uint32_t> at(top.Entries.size() + 1);
    std::vector<std::uint32_t> partOf(top.Entries.size(), kNoOwner);
    for (std::size_t i = 0; i < top.Deferred.size(); ++i) partOf[top.Deferred[i]] = std::uint32_t(i);
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < top.Entries.size(); ++i) {
        at[i] = position;
        position += 1 + (partOf[i] == kNoOwner ? 0 : std::uint32_t(parts[partOf[i]].Entries.size()));
    }
    at[top.Entries.size()] = position;

    // Each thread's names laid end to end: a name seen by several threads is
    // kept (and tested) once per thread, which costs less than merging.
    std::vector<std::uint32_t> numberingBase(numberings.size() + 1, 0);
    for (std::size_t w = 0; w < numberings.size(); ++w) {
        numberingBase[w + 1] = numberingBase[w] + std::uint32_t(numberings[w].Names.size());
    }
    std::vector<std::string_view> names;
    names.reserve(numberingBase.back());
    for (const auto& numbering : numberings) names.insert(names.end(), numbering.Names.begin(), numbering.Names.end());

    auto& entries = table->entries_;
    entries.resize(total);
    for (std::size_t i = 0; i < top.Entries.size(); ++i) {
        Entry entry = top.Entries[i];
        entry.End = at[entry.End];
        entry.Name += numberingBase[top.Numbering];
        entries[at[i]] = entry;
    }
    ParallelFor(parts.size(), [&](std::size_t p) {
        const std::uint32_t nameBase = numberingBase[parts[p].Numbering];
        const std::uint32_t base = at[top.Deferred[p]] + 1;
        for (std::size_t i = 0; i < parts[p].Entries.size(); ++i) {
            Entry entry = parts[p].Entries[i];
            entry.End += base;
            entry.Name += nameBase;
            entries[base + i] = entry;
        }
    });

    // The packed forms, filled in parallel once every name's place is known.
    const std::size_t count = names.size();
    constexpr std::size_t kNamesPerFill = 8192;
    const std::size_t chunks = (count + kNamesPerFill - 1) / kNamesPerFill;
    const auto chunkOf = [&](std::size_t chunk) {
        return std::pair(chunk * kNamesPerFill, std::min(count, (chunk + 1) * kNamesPerFill));
    };
    auto& start = table->nameStart_;
    auto& start16 = table->utf16Start_;
    start.assign(count + 1, 0);
    start16.assign(count + 1, 0);
    table->ascii_.assign(count, 0);
    std::vector<QString> converted(count);  // the UTF-16 form of each name that is not ASCII
    ParallelFor(chunks, [&](std::size_t chunk) {
        for (std::size_t i = chunkOf(chunk).first; i < chunkOf(chunk).second; ++i) {
            const std::string_view name = names[i];
            table->ascii_[i] = IsAscii(name) ? 1 : 0;
            // Converted as the matcher converts a name.
            if (!table->ascii_[i]) converted[i] = QString::fromUtf8(name.data(), qsizetype(name.size()));
            start[i + 1] = name.size();
            start16[i + 1] = table->ascii_[i] ? name.size() : std::size_t(converted[i].size());
        }
    });
    if (token.stop_requested()) return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        start[i + 1] += start[i];
        start16[i + 1] += start16[i];
    }
    table->utf8_.resize(start[count]);
    table->upperAscii_.resize(start[count]);
    table->utf16_.resize(start16[count]);
    ParallelFor(chunks, [&](std::size_t chunk) {
        for (std::size_t i = chunkOf(chunk).first; i < chunkOf(chunk).second; ++i) {
            const std::string_view name = names[i];
            std::copy(name.begin(), name.end(), table->utf8_.begin() + std::ptrdiff_t(start[i]));
            std::transform(name.begin(), name.end(), table->upperAscii_.begin() + std::ptrdiff_t(start[i]), AsciiUpper);
            auto* units = table->utf16_.data() + start16[i];
            if (table->ascii_[i]) {
                std::copy(name.begin(), name.end(), units);
            } else {
                std::copy_n(reinterpret_cast<const char16_t*>(converted[i].utf16()), converted[i].size(), units);
            }
        }
    });
    table->MarkSortedChildren();
    return table;
}

bool TreeNameTable::IsFor(std::span<const TreeNodePtr> roots) const {
    return std::equal(roots.begin(), roots.end(), roots_.begin(), roots_.end());
}

PreparedName TreeNameTable::NameAt(std::uint32_t name) const {
    const std::size_t start = nameStart_[name];
    const std::size_t length = nameStart_[name + 1] - start;
    return PreparedName{
        .Utf8 = std::string_view(utf8_.data() + start, length),
        .UpperAscii = std::string_view(upperAscii_.data() + start, length),
        .Utf16 = std::u16string_view(utf16_.data() + utf16Start_[name], utf16Start_[name + 1] - utf16Start_[name]),
        .Ascii = ascii_[name] != 0,
    };
}

template <typename MakeTest>
std::vector<std::uint8_t> TreeNameTable::TestNames(const MakeTest& makeTest, const std::stop_token& token) const {
    const std::size_t names = DistinctNames();
    std::vector<std::uint8_t> matches(names, 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        const auto test = makeTest();
        for (std::size_t start = next.fetch_add(kNamesPerTask); start < names; start = next.fetch_add(kNamesPerTask)) {
            if (token.stop_requested()) return;
            const std::size_t end = std::min(names, start + kNamesPerTask);
            for (std::size_t i = start; i < end; ++i) matches[i] = test(std::uint32_t(i)) ? 1 : 0;
        }
    };
    const std::size_t threads = std::min(TestThreads(), (names + kNamesPerTask - 1) / kNamesPerTask);
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    return matches;
}

std::vector<std::uint32_t> TreeNameTable::CountBefore(const std::vector<std::uint8_t>& nameMatches, bool filesOnly) const {
    std::vector<std::uint32_t> before(entries_.size() + 1);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        before[i] = count;
        const Entry& entry = entries_[i];
        if (nameMatches[entry.Name] && (!filesOnly || entry.NodeKind == Kind::File)) ++count;
    }
    before[entries_.size()] = count;
    return before;
}

void TreeNameTable::CollectEntry(std::uint32_t i, const std::vector<std::uint32_t>& before, TreeNodeList& results,
                                 const std::stop_token& token) const {
    const Entry& entry = entries_[i];
    const bool counted = before[i + 1] != before[i];
    if (entry.NodeKind != Kind::Folder) {
        if (counted) results.push_back(*entry.Node);
        return;
    }
    if (counted) {
        AddDirectMatch(*entry.Node, results);
    } else if (before[entry.End] != before[i + 1]) {
        TreeNodeList children;
        CollectRange(i + 1, entry.End, before, children, token);
        if (!entry.ChildrenSorted) SortDirectoryFirstInPlace(children);
        if (!children.empty()) {
            results.push_back(std::make_shared<FilteredDirectoryNode>(OriginalOf(*entry.Node), std::move(children), false));
        }
    }
}

void TreeNameTable::CollectRange(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                                 TreeNodeList& results, const std::stop_token& token) const {
    for (std::uint32_t i = begin; i < end; i = entries_[i].End) {
        if (token.stop_requested()) return;
        CollectEntry(i, before, results, token);
    }
}

bool TreeNameTable::SplitForCollect(std::uint32_t i, const std::vector<std::uint32_t>& before) const {
    const Entry& entry = entries_[i];
    return entry.NodeKind == Kind::Folder && before[i + 1] == before[i] && before[entry.End] != before[i + 1] &&
           entry.End - i > kSplitEntries;
}

// The entries whose results are collected on the workers: the children of
// large folders holding matches, those folders split further.
void TreeNameTable::PlanCollect(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                                std::vector<std::uint32_t>& parts) const {
    for (std::uint32_t i = begin; i < end; i = entries_[i].End) {
        if (before[entries_[i].End] == before[i]) continue;  // nothing found there
        if (SplitForCollect(i, before)) {
            PlanCollect(i + 1, entries_[i].End, before, parts);
        } else {
            parts.push_back(i);
        }
    }
}

// Puts the parts' results together in entry order, as CollectRange would have.
void TreeNameTable::JoinCollect(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                                std::vector<TreeNodeList>& partResults, std::size_t& nextPart,
                                TreeNodeList& results) const {
    for (std::uint32_t i = begin; i < end; i = entries_[i].End) {
        const Entry& entry = entries_[i];
        if (before[entry.End] == before[i]) continue;
        if (!SplitForCollect(i, before)) {
            auto& part = partResults[nextPart++];
            results.insert(results.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            continue;
        }
        TreeNodeList children;
        JoinCollect(i + 1, entry.End, before, partResults, nextPart, children);
        if (!entry.ChildrenSorted) SortDirectoryFirstInPlace(children);
        if (!children.empty()) {
            results.push_back(std::make_shared<FilteredDirectoryNode>(OriginalOf(*entry.Node), std::move(children), false));
        }
    }
}

TreeNodeList TreeNameTable::Collect(const std::vector<std::uint8_t>& nameMatches, bool filesOnly,
                                    const std::stop_token& token) const {
    TreeNodeList results;
    if (token.stop_requested()) return results;
    const auto before = CountBefore(nameMatches, filesOnly);
    const auto count = std::uint32_t(entries_.size());
    std::vector<std::uint32_t> parts;
    PlanCollect(0, count, before, parts);
    std::vector<TreeNodeList> partResults(parts.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t part = next++; part < parts.size(); part = next++) {
            if (token.stop_requested()) return;
            CollectEntry(parts[part], before, partResults[part], token);
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < std::min(TestThreads(), parts.size()); ++t) workers.emplace_back(work);
        work();
    }
    if (token.stop_requested()) return results;
    std::size_t nextPart = 0;
    JoinCollect(0, count, before, partResults, nextPart, results);
    if (!rootsSorted_) SortDirectoryFirstInPlace(results);
    return results;
}

bool TreeNameTable::SortedRange(std::uint32_t begin, std::uint32_t end) const {
    const auto key = [&](std::uint32_t i) { return std::pair(entries_[i].NodeKind == Kind::Folder, NameAt(entries_[i].Name).Utf8); };
    std::uint32_t previous = kNoOwner;
    for (std::uint32_t i = begin; i < end; previous = i, i = entries_[i].End) {
        if (previous == kNoOwner) continue;
        const auto [aDir, aName] = key(previous);
        const auto [bDir, bName] = key(i);
        // The order of SortDirectoryFirstInPlace: b before a breaks it.
        if (bDir != aDir ? bDir : VuVereZaz::CompareNamesIgnoreCase(bName, aName) < 0) return false;
    }
    return true;
}

void TreeNameTable::MarkSortedChildren() {
    const auto count = std::uint32_t(entries_.size());
    constexpr std::uint32_t kEntriesPerTask = 16384;
    std::atomic<std::uint32_t> next{0};
    const auto work = [&] {
        for (std::uint32_t start = next.fetch_add(kEntriesPerTask); start < count; start = next.fetch_add(kEntriesPerTask)) {
            for (std::uint32_t i = start; i < std::min(count, start + kEntriesPerTask); ++i) {
                if (entries_[i].NodeKind == Kind::Folder) entries_[i].ChildrenSorted = SortedRange(i + 1, entries_[i].End);
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < std::min<std::size_t>(TestThreads(), count / kEntriesPerTask + 1); ++t) workers.emplace_back(work);
        work();
    }
    rootsSorted_ = SortedRange(0, count);
}

TreeNodeList TreeNameTable::Search(const NodeNameMatcher& matcher, std::stop_token token) const {
    const auto matches = TestNames(
        [&] {
            // Threads sharing one compiled expression wait on each other inside it.
            return [this, own = std::make_shared<const NodeNameMatcher>(matcher.Source())](std::uint32_t name) {
                return own->Matches(NameAt(name));
            };
        },
        token);
    return Collect(matches, false, token);
}

TreeNodeList TreeNameTable::FilterByExtension(std::string_view extension, std::stop_token token) const {
    std::string upperExtension(extension);
    for (auto& c : upperExtension) c = AsciiUpper(c);
    const bool asciiExtension = IsAscii(extension);
    const auto matches = TestNames(
        [&] { return [&](std::uint32_t number) {
            const PreparedName name = NameAt(number);
            const auto dot = name.Utf8.rfind('.');
            if (dot == std::string_view::npos || dot + 1 == name.Utf8.size()) return false;
            if (asciiExtension && name.Ascii) return name.UpperAscii.substr(dot) == upperExtension;
            return NameEqualsIgnoreCase(name.Utf8.substr(dot), extension);
        }; },
        token);
    return Collect(matches, true, token);
}

}  // namespace tw
