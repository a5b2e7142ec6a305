// Parts of the GTK back end that need no display: the GObject owner, the
// main-thread queue, the centring arithmetic, the drop path conversion and
// the registrable domains of hosts.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gtk/file_drop.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/public_suffix.h"

namespace orvelin::gtk {
namespace {

guint ref_count(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(GObjectPtr, AdoptRefMoveAndRelease) {
    GObject* raw = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    bool finalized = false;
    g_object_weak_ref(raw, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
                      &finalized);
    {
        auto owner = GObjectPtr<GObject>::adopt(raw);  // takes the creation reference
        EXPECT_EQ(ref_count(raw), 1u);
        {
            auto second = GObjectPtr<GObject>::ref(raw);
            EXPECT_EQ(ref_count(raw), 2u);
            GObjectPtr<GObject> moved = std::move(second);
            EXPECT_FALSE(second);
            EXPECT_EQ(moved.get(), raw);
            EXPECT_EQ(ref_count(raw), 2u);
        }
        EXPECT_EQ(ref_count(raw), 1u);
        GObject* released = owner.release();
        EXPECT_FALSE(owner);
        owner = GObjectPtr<GObject>::adopt(released);
        owner = std::move(owner);  // self-move keeps the reference
        EXPECT_EQ(ref_count(raw), 1u);
        EXPECT_FALSE(finalized);
    }
    EXPECT_TRUE(finalized);
}

TEST(GObjectPtr, RefSinksAFloatingReference) {
    GInitiallyUnowned* floating =
        G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    ASSERT_TRUE(g_object_is_floating(floating));
    auto owner = GObjectPtr<GInitiallyUnowned>::ref(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(ref_count(floating), 1u);
}

// Runs the default-context loop until `done` or a bounded number of iterations.
void iterate_until(GMainContext* context, const std::function<bool()>& done) {
    for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(context, FALSE);
}

TEST(MainQueue, KeepsEachThreadsOrderAndRunsTasksPostedByTasksLater) {
    g_autoptr(GMainContext) context = g_main_context_new();
    auto queue = MainQueue::create(context);
    constexpr int kThreads = 4;
    constexpr int kTasks = 2000;
    std::vector<std::vector<int>> seen(kThreads);  // touched on this thread only
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i)
                queue->post([&, t, i] {
                    seen[t].push_back(i);
                    ++ran;
                });
        });
    }
    for (auto& thread : threads) thread.join();
    iterate_until(context, [&] { return ran == kThreads * kTasks; });
    ASSERT_EQ(ran, kThreads * kTasks);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }

    // A task posted from a running task runs after it, not inside it.
    std::vector<std::string> order;
    queue->post([&] {
        order.push_back("outer start");
        queue->post([&] { order.push_back("inner"); });
        order.push_back("outer end");
    });
    queue->post([&] { order.push_back("second"); });
    iterate_until(context, [&] { return order.size() == 4; });
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "outer end", "second", "inner"}));

    // A throwing task is dropped; the next one still runs.
    bool after = false;
    queue->post([] { throw std::runtime_error("boom"); });
    queue->post([&] { after = true; });
    iterate_until(context, [&] { return after; });
    EXPECT_TRUE(after);
}

TEST(MainQueue, TasksLeftBehindAreReleasedWithTheirSource) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    {
        g_autoptr(GMainContext) context = g_main_context_new();
        auto queue = MainQueue::create(context);
        queue->post([token] {});
        token.reset();
        EXPECT_FALSE(watch.expired());
        queue.reset();  // the pending source still holds the queue
    }                   // the context goes, and with it the source and the task
    EXPECT_TRUE(watch.expired());
}

TEST(Placement, CentresTheInnerSizeInTheWorkArea) {
    struct Case {
        shell::PhysicalRect work;
        shell::PhysicalSize inner;
        shell::PhysicalPosition expected;
    };
    const Case cases[] = {
        // 1440x875 logical at scale 2: (2880 - 2560) / 2 = 160, (1750 - 1640) / 2 = 55.
        {{{0, 0}, {2880, 1750}}, {2560, 1640}, {160, 55}},
        // Work area below a top panel and right of a left dock.
        {{{64, 27}, {1856, 1053}}, {1280, 820}, {64 + 288, 27 + 116}},
        // Odd remainders are dropped.
        {{{0, 0}, {1921, 1081}}, {1280, 820}, {320, 130}},
        // Larger than the work area: negative offsets round toward zero.
        {{{0, 0}, {1280, 720}}, {1281, 821}, {0, -50}},
        {{{100, 100}, {800, 600}}, {1283, 821}, {100 - 241, 100 - 110}},
        // A monitor left of the primary one.
        {{{-1920, 0}, {1920, 1080}}, {1280, 820}, {-1600, 130}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centred_position(c.work, c.inner), c.expected)
            << c.work.position.x << "," << c.work.position.y << " " << c.work.size.width << "x"
            << c.work.size.height;
}

TEST(FileDrop, UriListBecomesAbsolutePaths) {
    struct Case {
        std::vector<const char*> uris;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{"file:///tmp/a.txt"}, {"/tmp/a.txt"}},
        {{"file:///tmp/with%20space%20%C3%A9.txt", "file:///home/x/dir"},
         {"/tmp/with space \xc3\xa9.txt", "/home/x/dir"}},
        // Only local files: remote and relative entries are skipped.
        {{"https://example.com/a", "file://otherhost/tmp/a", "relative/path", "file:///ok"},
         {"/ok"}},
        {{"file://localhost/tmp/b"}, {"/tmp/b"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<char*> list;
        for (const char* uri : c.uris) list.push_back(const_cast<char*>(uri));
        list.push_back(nullptr);
        EXPECT_EQ(FileDropTarget::paths_from_uris(list.data()), c.paths);
    }
    EXPECT_TRUE(FileDropTarget::paths_from_uris(nullptr).empty());
}

// The part of a host that names the site, by the network library's
// public-suffix list and, for a top-level domain it does not list, the
// list's default rule.
TEST(PublicSuffix, RegistrableDomains) {
    struct Case {
        const char* host;
        std::optional<std::string> domain;
    };
    for (const Case& c : std::vector<Case>{
             {"www.example.co.uk", "example.co.uk"},
             {"login.bank.example.com.evil.com", "evil.com"},
             {"x.github.io", "x.github.io"},
             {"a.xn--80ak6aa92e.com", "xn--80ak6aa92e.com"},
             {"a.b.site-name.localhost", "site-name.localhost"},
             {"site-name.test", "site-name.test"},
             {"github.io", std::nullopt},
             {"co.uk", std::nullopt},
             {"localhost", std::nullopt},
             {"127.0.0.1", std::nullopt},
         })
        EXPECT_EQ(registrable_domain(c.host), c.domain) << c.host;
}

}  // namespace
}  // namespace orvelin::gtk
