/*
 * Builds a package image in memory from a flat list of nodes, where node 0 is the root and
 * directories refer to their children by index. The Add calls append nodes and link each to its
 * parent, while Build leaves the builder unchanged. Build fixes every record's offset first, then
 * computes digests and entry order from the leaves up, and only then writes bytes, because a
 * directory record holds the offsets of its children and a digest over theirs. ReadGgpkFiles goes
 * the other way, through GgpkArchive, and yields a map comparable with Files().
 */
#include "tests/support/GgpkBuilder.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "core/base/ByteWriter.h"
#include "core/base/Digest.h"
#include "core/package/GgpkArchive.h"
#include "core/base/InvariantText.h"
#include "tests/support/Files.h"

namespace twtest {

using VuVereZaz::ByteWriter;
using VuVereZaz::GgpkArchive;

// Returns an index rather than a reference because push_back may move the nodes. The recursion
// ends at "", which byPath_ holds from construction; for a new "a/b" it creates "a" first, then a
// node named "b" under it.
std::size_t GgpkBuilder::EnsureDirectory(const std::string& path) {
    if (auto it = byPath_.find(path); it != byPath_.end()) {
        if (nodes_[it->second].kind != Node::Kind::Directory)
            throw std::logic_error("not a directory: " + path);
        return it->second;
    }
    const auto slash = path.rfind('/');
    const std::size_t parent = EnsureDirectory(slash == std::string::npos ? "" : path.substr(0, slash));
    nodes_.push_back({Node::Kind::Directory, slash == std::string::npos ? path : path.substr(slash + 1),
                      path, {}, 0, {}});
    nodes_[parent].children.push_back(nodes_.size() - 1);
    byPath_[path] = nodes_.size() - 1;
    return nodes_.size() - 1;
}

GgpkBuilder& GgpkBuilder::AddDirectory(const std::string& path) {
    EnsureDirectory(path);
    return *this;
}

GgpkBuilder& GgpkBuilder::AddFile(const std::string& path, std::vector<std::uint8_t> content) {
    // Copied before the content is moved into the node below, so files_ and the node both hold it.
    // A repeated path overwrites both, and the record keeps its original place in the file.
    files_[path] = content;
    if (auto it = byPath_.find(path); it != byPath_.end()) {
        nodes_[it->second].content = std::move(content);
        return *this;
    }
    const auto slash = path.rfind('/');
    const std::size_t parent = EnsureDirectory(slash == std::string::npos ? "" : path.substr(0, slash));
    nodes_.push_back({Node::Kind::File, slash == std::string::npos ? path : path.substr(slash + 1),
                      path, std::move(content), 0, {}});
    nodes_[parent].children.push_back(nodes_.size() - 1);
    byPath_[path] = nodes_.size() - 1;
    return *this;
}

GgpkBuilder& GgpkBuilder::AddFile(const std::string& path, const std::string& text) {
    return AddFile(path, Bytes(text));
}

GgpkBuilder& GgpkBuilder::AddFreeRecord(std::uint32_t length, std::optional<std::string> listedIn) {
    // The fixed part of a FREE record is 16 bytes: length 4, tag 4 and next offset 8.
    if (length < 16) throw std::logic_error("a FREE record holds at least 16 bytes");
    // The made-up path serves only as a key in the image's maps. It is not entered in byPath_, so
    // path lookups don't find the record.
    nodes_.push_back({Node::Kind::Free, "", "free:" + std::to_string(freeCount_++), {}, length, {}});
    if (listedIn) nodes_[EnsureDirectory(*listedIn)].children.push_back(nodes_.size() - 1);
    return *this;
}

GgpkBuilder::Image GgpkBuilder::Build() const {
    const std::size_t charSize = version_ == 4 ? 4 : 2;
    auto encodeName = [&](const std::string& name) {
        std::vector<std::uint8_t> out;
        if (charSize == 4) {
            // Both widths are written low byte first, whatever the host's byte order.
            for (const char32_t c : VuVereZaz::Utf8ToUtf32(name))
                for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(c >> (8 * k)));
        } else {
            for (const char16_t c : VuVereZaz::Utf8ToUtf16(name)) {
                out.push_back(std::uint8_t(c));
                out.push_back(std::uint8_t(c >> 8));
            }
        }
        // One zero character ends the name and counts in its stored length, so the root's empty
        // name has length 1.
        out.resize(out.size() + charSize, 0);
        return out;
    };
    // Must agree byte for byte with what the write loop emits, since the offsets are summed from
    // these lengths. A directory has 48 fixed bytes (length, tag, name length and entry count at 4
    // each, digest 32) plus 12 per entry (hash 4, offset 8); a file has no entry count, hence 44.
    auto recordLength = [&](const Node& n) -> std::int64_t {
        switch (n.kind) {
            case Node::Kind::Directory:
                return 48 + std::int64_t(encodeName(n.name).size()) + 12 * std::int64_t(n.children.size());
            case Node::Kind::File:
                return 44 + std::int64_t(encodeName(n.name).size()) + std::int64_t(n.content.size());
            case Node::Kind::Free: return n.freeLength;
        }
        return 0;
    };

    // Root first, then everything else in the order added.
    std::vector<std::int64_t> offsets(nodes_.size());
    // The header takes 28 bytes: length, tag and version at 4 each, then two 8-byte offsets. In
    // version 3 a root with one child is 48 + 2 + 12 = 62 bytes long, so the next record starts at
    // 90.
    std::int64_t position = 28;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        offsets[i] = position;
        position += recordLength(nodes_[i]);
    }
    // Stays 0 when there is no FREE record. The header points at the first one only, and each FREE
    // record is written with no successor.
    std::int64_t firstFree = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].kind == Node::Kind::Free) {
            firstFree = offsets[i];
            break;
        }

    // Digests bottom-up: a file's is its content's, a directory's that of its
    // children's digests in entry order.
    std::vector<VuVereZaz::Sha256Digest> digests(nodes_.size());
    std::vector<std::vector<std::size_t>> entryOrder(nodes_.size());
    // Visits children before finishing a directory, as its digest needs theirs. The sorted order
    // is kept in entryOrder so that the entries are written in the same order as they were hashed;
    // equal name hashes stay in the order added.
    std::function<void(std::size_t)> digest = [&](std::size_t i) {
        const Node& n = nodes_[i];
        if (n.kind == Node::Kind::File) digests[i] = VuVereZaz::Sha256(n.content);
        if (n.kind != Node::Kind::Directory) return;
        auto order = n.children;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return GgpkArchive::ComputeEntryNameHash(nodes_[a].name) <
                   GgpkArchive::ComputeEntryNameHash(nodes_[b].name);
        });
        VuVereZaz::Sha256Hasher h;
        for (const std::size_t c : order) {
            digest(c);
            h.Update(digests[c]);
        }
        digests[i] = h.Final();
        entryOrder[i] = std::move(order);
    };
    // Every directory is linked to its parent when created, so starting at the root reaches them
    // all. This must come before writing, which reads digests and entryOrder.
    digest(0);

    Image image;
    ByteWriter w;
    w.WriteU32(28);
    w.WriteBytes(Bytes("GGPK"));
    w.WriteU32(version_);
    w.WriteI64(offsets[0]);
    w.WriteI64(firstFree);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        image.RecordOffsets[n.path] = offsets[i];
        const auto name = encodeName(n.name);
        w.WriteU32(std::uint32_t(recordLength(n)));
        switch (n.kind) {
            case Node::Kind::Directory:
                w.WriteBytes(Bytes("PDIR"));
                // Counted in characters, not bytes, with the terminator included: "ab" gives 3 in
                // either width.
                w.WriteI32(std::int32_t(name.size() / charSize));
                w.WriteI32(std::int32_t(n.children.size()));
                w.WriteBytes(digests[i]);
                w.WriteBytes(name);
                for (const std::size_t c : entryOrder[i]) {
                    // Taken before the 4-byte hash is written, so adding 4 gives the position of
                    // the offset field after it.
                    image.EntryPositions[nodes_[c].path] = std::int64_t(w.Size()) + 4;
                    w.WriteU32(nodes_[c].kind == Node::Kind::Free
                                   ? 0
                                   : GgpkArchive::ComputeEntryNameHash(nodes_[c].name));
                    w.WriteI64(offsets[c]);
                }
                break;
            case Node::Kind::File:
                w.WriteBytes(Bytes("FILE"));
                w.WriteI32(std::int32_t(name.size() / charSize));
                w.WriteBytes(digests[i]);
                w.WriteBytes(name);
                w.WriteBytes(n.content);
                break;
            case Node::Kind::Free:
                w.WriteBytes(Bytes("FREE"));
                w.WriteI64(0);  // next free record: none
                // The first 16 bytes are already written, so the filler brings the record to its
                // declared length; a length of 32 gets 16 filler bytes.
                for (std::uint32_t k = 16; k < n.freeLength; ++k) w.WriteU8(0xEE);
                break;
        }
    }
    image.Bytes = w.Take();
    return image;
}

// The returned image matches the file just written, so a caller can use its offsets to find or
// alter bytes on disk.
GgpkBuilder::Image GgpkBuilder::WriteTo(const std::filesystem::path& path) const {
    auto image = Build();
    WriteFile(path, image.Bytes);
    return image;
}

GgpkFileMap ReadGgpkFiles(const std::filesystem::path& path) {
    auto archive = GgpkArchive::Open(path.string(), false, false);
    GgpkFileMap out;
    std::function<void(const VuVereZaz::GgpkDirectory&)> walk = [&](const VuVereZaz::GgpkDirectory& d) {
        for (const auto* f : d.Files()) out[f->Path()] = archive->ReadFileBytesAsync(*f);
        for (const auto* sub : d.Directories()) walk(*sub);
    };
    walk(archive->Root());
    return out;
}

}  // namespace twtest
