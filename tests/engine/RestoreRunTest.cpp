// The restore run end to end over fixture archives that the write step
// patched first, with an in-process game service, patch server and CDN.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "core/package/GgpkArchive.h"
#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "service/ServiceClient.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"
#include "tests/support/GgpkRecordWalk.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"

using twtest::Bytes;
using twtest::FakeRoute;
using twtest::SharedCodec;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
namespace fs = std::filesystem;

namespace {

// Called anew for the archive, for the served restore index and for the expected bytes, so it must
// give the same content each time or the byte comparisons lose their meaning.
twtest::BundleIndexBuilder Fixture() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "art/x.dds", Bytes("original x"));
    b.Add("Folders/a", "metadata/y.ot", Bytes("original y"));
    b.Add("Folders/b", "data/z.dat", Bytes("original z"));
    return b;
}

using Form = twtest::ArchiveForm;
using twtest::Fingerprint;
using twtest::PathHash;

// Without a restore index the fake service has nothing to hand out, which one failure case relies
// on. The version reappears in the restore log as expectedVersion.
twtest::FakeGameModel Model(bool withRestoreIndex = true) {
    twtest::FakeGameModel model;
    model.Version = "3.25.1";
    if (withRestoreIndex) model.RestoreIndex = twtest::FakeRestoreIndex{Fixture().IndexFile(*SharedCodec()), "", "PoE1"};
    return model;
}

// Brings up the fake services, the engine and an archive that is already patched, so a test starts
// where a user would press restore. The constructor's order matters: the archive is written below
// the harness root, then loaded, and Patch needs the session that loading opens.
struct RestoreHarness {
    explicit RestoreHarness(Form form, twtest::FakeGameModel model = Model(), bool reachable = true)
        : fake(std::move(model)),
          h([&](tw::MainWindowEngineDependencies& d) {
              // With reachable false the service address refuses connections, but the patch server
              // set on the next line still answers, so only the fallback route is open.
              auto settings = reachable ? fake.Settings() : twtest::ServiceSettingsFor({twtest::RefusingLoopbackUrl()});
              settings.PatchServerPoe1Global = fake.PatchServer();
              d.Service = std::make_shared<tw::ServiceClient>(settings);
          }) {
        folder = h.root.Path() / "game";
        archive = twtest::WriteArchive(form, Fixture(), folder);
        h.LoadArchive(archive);
        Patch();
    }

    // One game file replaced into a tool bundle, one path added.
    void Patch() {
        // Needs an open session, so it can run again after a restore only once the deferred reopen
        // has finished.
        tw::ApplyRunState state;
        tw::ApplyRunInputs inputs;
        state.activeSession = h.engine->Session();
        state.pathToReopen = archive.string();
        // Replacing goes by the hash of an existing path, while a new file goes in by its path, as
        // the index has no record of it yet.
        state.pendingBundleReplacementsByHash[PathHash("art/x.dds")] = Bytes("patched x");
        state.customBundleAdditionsByPath.Set("metadata/added.ot", Bytes("added"));
        h.WriteApplyStep(state, inputs);
        // A throw also stops the test when it comes from the constructor, where a failed ASSERT
        // would only leave this function. Without the check, a restore that did nothing could
        // pass.
        if (Read("art/x.dds") != "patched x") throw std::runtime_error("the patch did not take");
    }

    // Restore on a worker, then the background reopen; the failure, if any.
    std::optional<TwError> Restore(int platform = 0) {
        // The restore runs on its own thread so that this one can keep pumping h.ui; blocking here
        // would leave work queued for the UI undone. A TwError becomes the return value, and other
        // exceptions stay in the future.
        auto done = std::async(std::launch::async, [&]() -> std::optional<TwError> {
            try {
                h.engine->Restore(platform);
                return std::nullopt;
            } catch (const TwError& e) {
                return e;
            }
        });
        auto failure = h.ui.PumpUntilReady(done);
        // After a success the archive is reopened in the background. Waiting for that here lets a
        // test use the session right after Restore returns; after a failure no reopen is awaited.
        if (const auto reopen = h.engine->DeferredRestoreReloadTask(); !failure && reopen.valid())
            h.ui.PumpUntilReady(reopen);
        return failure;
    }

    std::string Read(std::string_view path) {
        // A failed restore may leave the engine without a session, so the archive is then opened
        // just for this read. With a session present, the answer is what the engine itself sees.
        auto session = h.engine->Session();
        if (!session) session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        const auto* file = session->Index().FilesByHash().Find(PathHash(path));
        // A path that the index does not list gives this marker, which differs from a file with
        // empty content.
        if (file == nullptr) return "<missing>";
        const auto bytes = session->ReadBundleFile(*file);
        return std::string(bytes.begin(), bytes.end());
    }

    // The index as the archive holds it: the standalone file or the package's entry.
    std::vector<std::uint8_t> IndexOnDisk() const {
        if (archive.extension() == ".bin") return twtest::ReadFile(archive);
        auto package = VuVereZaz::GgpkArchive::Open(archive.string(), false, true);
        return package->ReadFileBytesAsync(*package->TryGetFile("Bundles2/_.index.bin"));
    }

    // Declared before h because the set-up callback passed to h reads it, and so that the services
    // outlive the engine that uses them.
    twtest::FakeGameService fake;
    twtest::EngineHarness h;
    fs::path folder, archive;
};

// The index bytes without the zeros a package record may carry after them.
std::vector<std::uint8_t> Unpadded(std::vector<std::uint8_t> onDisk, std::size_t size) {
    // Cuts only if the surplus is all zeros: with an expected size of 100, a 120-byte record with
    // 20 zeros at the end becomes 100 bytes, but one other byte there keeps all 120 and the
    // comparison fails. The size test comes first, since the iterator would otherwise pass the end
    // of a short buffer.
    if (onDisk.size() > size && std::all_of(onDisk.begin() + std::ptrdiff_t(size), onDisk.end(),
                                            [](std::uint8_t b) { return b == 0; }))
        onDisk.resize(size);
    return onDisk;
}

// Looks by name prefix directly in Bundles2, in the folder or inside the package, and does not ask
// whether the index still refers to the bundle.
bool HasToolBundle(const RestoreHarness& r) {
    if (r.archive.extension() == ".bin") {
        for (const auto& entry : fs::directory_iterator(r.folder / "Bundles2"))
            if (entry.path().filename().string().starts_with("VuVereZaz_")) return true;
        return false;
    }
    auto package = VuVereZaz::GgpkArchive::Open(r.archive.string(), false, true);
    const auto* bundles = package->FindDirectory("Bundles2");
    for (const auto* file : bundles->Files())
        if (std::string(file->Name()).starts_with("VuVereZaz_")) return true;
    return false;
}

}  // namespace

TEST(RestoreRunTest, WritesTheServedIndexBackAndReopens) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        RestoreHarness r(form);
        // Taken after the constructor has patched, so the growth below measures the restore alone.
        const auto sizeBefore = fs::file_size(r.archive);
        ASSERT_EQ(r.Restore(), std::nullopt);

        const auto served = Fixture().IndexFile(*SharedCodec());
        EXPECT_EQ(Unpadded(r.IndexOnDisk(), served.size()), served);
        ASSERT_NE(r.h.engine->Session(), nullptr) << "the deferred reopen installed a session";
        EXPECT_EQ(r.Read("art/x.dds"), "original x");
        EXPECT_EQ(r.Read("metadata/added.ot"), "<missing>");
        EXPECT_TRUE(HasToolBundle(r)) << "the tool's bundles stay, unreferenced";
        EXPECT_EQ(r.h.engine->RestoreApplyPathSource(), r.h.engine->LastFullPathSource());

        const auto complete = r.h.LogMessagesStartingWith("Restore complete | ");
        ASSERT_EQ(complete.size(), 1u);
        // Both sizes are made signed before subtracting, because a restore can shrink the file and
        // an unsigned difference would wrap to a huge number.
        const std::int64_t growth = std::int64_t(fs::file_size(r.archive)) - std::int64_t(sizeBefore);
        EXPECT_EQ(complete[0], "Restore complete | standaloneIndex=" + std::string(form == Form::Loose ? "True" : "False") +
                                   ", growth=" + tw::FormatBytes(growth) + ", size=" + tw::FormatBytes(std::int64_t(sizeBefore)) +
                                   "->" + tw::FormatBytes(std::int64_t(fs::file_size(r.archive))) + ", path=" + r.archive.string());
        if (form == Form::Loose) {
            EXPECT_LT(growth, 0) << "the unpatched index is the smaller one";
        }
        EXPECT_EQ(r.h.LogMessagesStartingWith("Restore phase | resolving restore index platform=").at(0),
                  "Restore phase | resolving restore index platform=TOfficial, standaloneIndex=" +
                      std::string(form == Form::Loose ? "True" : "False") + ", expectedVersion=3.25.1");
        // The service delivered the index, so the patch CDN must not have been asked.
        EXPECT_EQ(r.fake.Requests(FakeRoute::CdnIndex), 0);
    }
}

TEST(RestoreRunTest, FailuresLeaveTheArchiveAsItWas) {
    struct Case {
        const char* name;
        bool restoreIndexServed;
        int platform;
        // May be empty, which is why it is tested before the call.
        std::function<void(twtest::FakeGameService&)> fault;
        ErrorKind kind;
        std::string message;
        bool sessionKept;
    };
    // The second row answers 404 on all three service routes, so the restore moves on to the CDN
    // and meets the cut-off answer there. Each of the three failures comes before anything is
    // written, so the open session is kept.
    const Case cases[] = {
        {"Tencent with nothing served", false, 2, {}, ErrorKind::FileNotFound,
         "Tencent restore is not updated on yet. Use WeGame Repair Game instead.", true},
        {"a broken answer from the patch CDN", true, 0,
         [](twtest::FakeGameService& fake) {
             twtest::FakeFault notFound, corrupt;
             notFound.Status = 404;
             corrupt.WrongSize = 40;  // the answer cut short: no bundle index
             for (auto route : {FakeRoute::RestoreIndexInfo, FakeRoute::RestoreIndexDirect, FakeRoute::RestoreIndex})
                 fake.SetFault(route, notFound);
             fake.SetFault(FakeRoute::CdnIndex, corrupt);
         },
         ErrorKind::InvalidData, "Downloaded restore index payload does not load as a bundle index.", true},
        {"unknown platform", true, 3, {}, ErrorKind::InvalidOperation, "Unknown game platform", true},
    };
    for (const Form form : twtest::kArchiveForms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(twtest::FormName(form)) + ": " + c.name);
            RestoreHarness r(form, Model(c.restoreIndexServed));
            if (c.fault) c.fault(r.fake);
            // Taken after patching and just before the restore, so any change in the folder counts
            // against the restore.
            const auto before = Fingerprint(r.folder);
            const auto failure = r.Restore(c.platform);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->Kind(), c.kind);
            EXPECT_EQ(failure->Message(), c.message);
            EXPECT_EQ(Fingerprint(r.folder), before);
            EXPECT_EQ(r.h.engine->Session() != nullptr, c.sessionKept);
            EXPECT_EQ(r.Read("art/x.dds"), "patched x");
        }
    }
}

TEST(RestoreRunTest, UnreachableServiceFallsBackToThePatchServer) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        RestoreHarness r(form, Model(), /*reachable=*/false);
        ASSERT_EQ(r.Restore(), std::nullopt);
        // Exactly one CDN request: the fallback is used, and used once.
        EXPECT_EQ(r.fake.Requests(FakeRoute::CdnIndex), 1);
        EXPECT_EQ(r.Read("art/x.dds"), "original x");
        // The version lookup fails along with the service, but it is only logged; the restore goes
        // on with the version given as unknown.
        EXPECT_EQ(r.h.LogMessagesStartingWith("Restore phase | expected payload version unavailable: ").size(), 1u);
        const auto resolving = r.h.LogMessagesStartingWith("Restore phase | resolving restore index").at(0);
        EXPECT_TRUE(resolving.ends_with(", expectedVersion=unknown")) << resolving;
        EXPECT_EQ(r.h.LogMessagesStartingWith("Restore phase | API restore index unavailable, falling back to patch CDN.").size(),
                  1u);
    }
}

TEST(RestoreRunTest, PackageWithoutIndexFailsUnchanged) {
    RestoreHarness r(Form::Package);
    // The package on disk loses its index after the session was opened.
    twtest::GgpkBuilder builder;
    // The replacement is a well-formed package with a bundle in it, so that the missing index is
    // what the restore stumbles over and not a damaged file.
    builder.AddFile("Bundles2/Folders/a.bundle.bin", std::string("x"));
    builder.AddFile("Art/readme.txt", std::string("no index here"));
    // Closes the archive before its file is overwritten below, and makes the last check mean that
    // a failed restore opens no session of its own.
    r.h.engine->DisposeSession();
    twtest::WriteFile(r.archive, builder.Build().Bytes);
    const auto before = twtest::ReadFile(r.archive);
    const auto failure = r.Restore();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Kind(), ErrorKind::FileNotFound);
    EXPECT_EQ(failure->Message(), "GGPK index file was not found.");
    EXPECT_EQ(failure->ParamName(), "Bundles2/_.index.bin");
    EXPECT_EQ(twtest::ReadFile(r.archive), before);
    EXPECT_EQ(r.h.engine->Session(), nullptr);
}

TEST(RestoreRunTest, AFailedPackageWriteLeavesTheOldOrTheNewIndex) {
    const auto served = Fixture().IndexFile(*SharedCodec());
    // Has no end condition: failAt moves the fault one write further each round until a restore
    // makes fewer writes than that and succeeds. The break then ends the loop, so each write has
    // been the failing one once.
    for (std::size_t failAt = 0;; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt));
        RestoreHarness r(Form::Package);
        const auto patched = r.IndexOnDisk();
        r.h.engine->SetRestorePackageWriteHookForTesting([failAt](std::size_t write) {
            // The hook gets the number of the write, counted from 0, and throws as a full disk
            // would.
            if (write == failAt) throw TwError(ErrorKind::IO, "disk full");
        });
        const auto failure = r.Restore();
        const auto onDisk = r.IndexOnDisk();
        // Either index is acceptable after a fault, but not a mixture of the two.
        EXPECT_TRUE(onDisk == patched || Unpadded(onDisk, served.size()) == served);
        EXPECT_EQ(twtest::LiveRecordsOverlap(r.archive), "");
        if (!failure) {
            EXPECT_EQ(Unpadded(onDisk, served.size()), served);
            // A success at 0 would mean that the hook was not reached and no failure was tested at
            // all.
            EXPECT_GT(failAt, 0u);
            break;
        }
        // Unlike failures before the first write, a failed write leaves the engine without a
        // session.
        EXPECT_EQ(r.h.engine->Session(), nullptr);
        // Keeps the loop from running on without end if the restore fails for a reason other than
        // the hook.
        ASSERT_LT(failAt, 20u);
    }
}

// Apply and restore again and again: the restored index goes back into the
// game's own record and the patched ones into the tool's earlier copies, so
// after the first cycle the package stops growing.
TEST(RestoreRunTest, RepeatedPatchAndRestoreCyclesReuseTheIndexRecords) {
    RestoreHarness r(Form::Package);
    ASSERT_EQ(r.Restore(), std::nullopt);
    // The first cycle may add records, so the later ones are measured against the size after it.
    const auto afterFirst = fs::file_size(r.archive);
    const auto served = Fixture().IndexFile(*SharedCodec());
    for (int cycle = 2; cycle <= 4; ++cycle) {
        SCOPED_TRACE(cycle);
        r.Patch();
        ASSERT_EQ(r.Restore(), std::nullopt);
        EXPECT_EQ(Unpadded(r.IndexOnDisk(), served.size()), served);
        EXPECT_EQ(r.Read("art/x.dds"), "original x");
        EXPECT_EQ(twtest::LiveRecordsOverlap(r.archive), "");
        // An exact match and not a limit: one fresh index record per cycle would already show
        // here.
        EXPECT_EQ(fs::file_size(r.archive), afterFirst);
    }
}
