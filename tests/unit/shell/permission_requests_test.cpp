#include "shell/permission_requests.h"

#include "shell/site_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelin::shell {
namespace {

using enum PermissionKind;

// Records what was put on the screen and taken off it.
struct RecordingAsker : PermissionAsker {
    std::vector<PermissionQuestion> asked;
    std::vector<uint64_t> withdrawn;
    void ask(const PermissionQuestion& question) override { asked.push_back(question); }
    void withdraw(uint64_t id) override { withdrawn.push_back(id); }
};

// The answers one page received, in order: "allow" or "deny".
struct Answers {
    std::vector<std::string> got;
    PermissionBroker::Answer make() {
        return [this](PermissionDecision decision) {
            got.push_back(decision == PermissionDecision::Allow ? "allow" : "deny");
        };
    }
};

constexpr const char* kSite = "http://127.0.0.1:47801";
constexpr const char* kOther = "https://other.example";
const int kPage = 0;
const int kOtherPage = 0;

TEST(PermissionText, NamesWhatIsWantedInPlainWords) {
    struct Case {
        PermissionKinds kinds;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {Camera, "use your camera"},
             {Microphone, "use your microphone"},
             {Camera | Microphone, "use your camera and microphone"},
             {Screen, "share your screen"},
             {Notifications, "show notifications"},
             {Screen | Microphone, "use your microphone and share your screen"},
         })
        EXPECT_EQ(describe_permission(c.kinds), c.text);
    const SiteName name{"example.co.uk", "https://login.example.co.uk:8443"};
    const auto words = question_words(PermissionQuestion{1, "https://login.example.co.uk:8443", Camera | Microphone}, name);
    EXPECT_EQ(words.text, "example.co.uk wants to use your camera and microphone.");
    EXPECT_EQ(words.detail, "https://login.example.co.uk:8443\nYour answer holds until Orvelin is closed.");
    EXPECT_EQ(question_words(PermissionQuestion{2, kSite, Screen}, name).detail,
              "https://login.example.co.uk:8443\nOrvelin asks again each time; a denial holds until it is closed.");
}

TEST(PermissionBroker, AsksOnceAndRemembersTheAnswerPerOriginAndKind) {
    for (PermissionDecision decision : {PermissionDecision::Allow, PermissionDecision::Deny}) {
        RecordingAsker asker;
        Answers page;  // outlives the broker, which denies what is still waiting
        PermissionBroker broker(asker);
        broker.request(&kPage, kSite, Camera | Microphone, page.make());
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.asked[0].origin, kSite);
        EXPECT_TRUE(page.got.empty()) << "nothing is decided before the person answers";

        broker.answer(asker.asked[0].id, decision);
        const std::string word = decision == PermissionDecision::Allow ? "allow" : "deny";
        // The same request, and each of its kinds alone, is answered without a question.
        broker.request(&kPage, kSite, Camera | Microphone, page.make());
        broker.request(&kPage, kSite, Camera, page.make());
        broker.request(&kPage, kSite, Microphone, page.make());
        EXPECT_EQ(page.got, std::vector<std::string>(4, word));
        EXPECT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(broker.state(kSite, Camera), decision == PermissionDecision::Allow
                                                   ? PermissionState::Granted
                                                   : PermissionState::Denied);

        // Another origin, or another kind, is asked anew.
        broker.request(&kPage, kOther, Camera, page.make());
        EXPECT_EQ(asker.asked.size(), 2u);
        EXPECT_EQ(broker.state(kOther, Camera), PermissionState::Prompt);
        broker.answer(asker.asked[1].id, PermissionDecision::Deny);
        broker.request(&kPage, kSite, Notifications, page.make());
        EXPECT_EQ(asker.asked.size(), 3u);
        EXPECT_EQ(broker.state(kSite, Notifications), PermissionState::Prompt);
    }
}

TEST(PermissionBroker, OneQuestionAtATimeInTheOrderRequestsCame) {
    RecordingAsker asker;
    Answers first, second, third;
    PermissionBroker broker(asker);
    broker.request(&kPage, kSite, Camera, first.make());
    broker.request(&kPage, kSite, Notifications, second.make());
    broker.request(&kPage, kSite, Camera, third.make());  // settled by the first answer
    ASSERT_EQ(asker.asked.size(), 1u);

    broker.answer(asker.asked[0].id, PermissionDecision::Allow);
    EXPECT_EQ(first.got, std::vector<std::string>{"allow"});
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_EQ(asker.asked[1].kinds, PermissionKinds(Notifications));
    EXPECT_TRUE(third.got.empty()) << "still behind the open question";

    broker.answer(asker.asked[1].id, PermissionDecision::Deny);
    EXPECT_EQ(second.got, std::vector<std::string>{"deny"});
    EXPECT_EQ(third.got, std::vector<std::string>{"allow"});
    EXPECT_EQ(asker.asked.size(), 2u) << "the third needed no question";
    EXPECT_FALSE(broker.open_question());
}

TEST(PermissionBroker, APartlyAnsweredRequestAsksAndKeepsEarlierAnswers) {
    RecordingAsker asker;
    Answers page;
    PermissionBroker broker(asker);
    broker.request(&kPage, kSite, Microphone, page.make());
    broker.answer(asker.asked[0].id, PermissionDecision::Allow);
    // Both: the camera is new, so the person is asked; a "no" then denies
    // the request but leaves the microphone allowed.
    broker.request(&kPage, kSite, Camera | Microphone, page.make());
    ASSERT_EQ(asker.asked.size(), 2u);
    broker.answer(asker.asked[1].id, PermissionDecision::Deny);
    EXPECT_EQ(page.got, (std::vector<std::string>{"allow", "deny"}));
    EXPECT_EQ(broker.state(kSite, Microphone), PermissionState::Granted);
    EXPECT_EQ(broker.state(kSite, Camera), PermissionState::Denied);
    // A request with a denied kind is denied without a question.
    broker.request(&kPage, kSite, Camera | Microphone, page.make());
    EXPECT_EQ(page.got.back(), "deny");
    EXPECT_EQ(asker.asked.size(), 2u);
}

TEST(PermissionBroker, APageThatGoesAwayIsDeniedAndItsQuestionWithdrawn) {
    RecordingAsker asker;
    Answers gone, staying;
    PermissionBroker broker(asker);
    const int gone_page = 0, staying_page = 0;
    broker.request(&gone_page, kSite, Camera, gone.make());
    broker.request(&staying_page, kOther, Notifications, staying.make());
    broker.request(&gone_page, kSite, Screen, gone.make());
    const uint64_t open = asker.asked.at(0).id;

    broker.withdraw(&gone_page);
    EXPECT_EQ(gone.got, (std::vector<std::string>{"deny", "deny"}));
    EXPECT_EQ(asker.withdrawn, std::vector<uint64_t>{open});
    // Nothing is remembered of a question nobody answered.
    EXPECT_EQ(broker.state(kSite, Camera), PermissionState::Prompt);
    // The other page's request is asked next, and a late answer to the
    // withdrawn question changes nothing.
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_EQ(asker.asked[1].origin, kOther);
    broker.answer(open, PermissionDecision::Allow);
    EXPECT_TRUE(staying.got.empty());
    EXPECT_EQ(broker.state(kSite, Camera), PermissionState::Prompt);
    broker.answer(asker.asked[1].id, PermissionDecision::Allow);
    EXPECT_EQ(staying.got, std::vector<std::string>{"allow"});

    // Withdrawing a page whose requests are queued but not on the screen
    // leaves the open question alone.
    broker.request(&staying_page, kOther, Camera, staying.make());
    broker.request(&gone_page, kSite, Camera, gone.make());
    broker.withdraw(&gone_page);
    EXPECT_EQ(asker.withdrawn.size(), 1u);
    EXPECT_EQ(broker.open_question(), asker.asked.back().id);
}

TEST(PermissionBroker, NothingIsGrantedWithoutAQuestion) {
    RecordingAsker asker;
    Answers page;
    {
        PermissionBroker broker(asker);
        // No origin to name, or nothing asked for: denied at once.
        broker.request(&kPage, "", Camera, page.make());
        broker.request(&kPage, "null", Camera, page.make());
        broker.request(&kPage, kSite, PermissionKinds{}, page.make());
        EXPECT_TRUE(asker.asked.empty());
        broker.request(&kOtherPage, kSite, Camera, page.make());
        broker.request(&kOtherPage, kSite, Microphone, page.make());
        // Answers that are not to the open question are ignored.
        broker.answer(9999, PermissionDecision::Allow);
        broker.answer(asker.asked[0].id + 1, PermissionDecision::Allow);
        EXPECT_EQ(page.got, (std::vector<std::string>{"deny", "deny", "deny"}));
    }
    // The broker goes with the program: what is still waiting is denied.
    EXPECT_EQ(page.got, (std::vector<std::string>{"deny", "deny", "deny", "deny", "deny"}));
}

TEST(PermissionBroker, TurningDownAKindThreeTimesMakesItQuietForTheRun) {
    // How the person turns questions down, the kinds asked: after the third
    // refusal of a kind, from whatever origins, that kind is denied without a
    // question (and reads as denied), while the other kinds are still asked.
    struct Case {
        const char* name;
        std::vector<PermissionKinds> asked;  // each turned down, from a new origin
        PermissionKind quiet;
        PermissionKind still_asked;
    };
    for (const Case& c : std::vector<Case>{
             {"notifications", {Notifications, Notifications, Notifications}, Notifications, Camera},
             {"the screen", {Screen, Screen, Screen}, Screen, Notifications},
             {"camera with microphone counts for both",
              {Camera | Microphone, Camera, Camera | Microphone}, Camera, Notifications},
             {"microphone, the camera once alone", {Microphone, Camera | Microphone, Microphone},
              Microphone, Screen},
         }) {
        SCOPED_TRACE(c.name);
        RecordingAsker asker;
        Answers page;
        PermissionBroker broker(asker);
        for (size_t i = 0; i < c.asked.size(); ++i) {
            const std::string origin = "https://site" + std::to_string(i) + ".example";
            EXPECT_FALSE(broker.quiet(origin, c.quiet)) << "before refusal " << i + 1;
            broker.request(&kPage, origin, c.asked[i], page.make());
            ASSERT_EQ(asker.asked.size(), i + 1);
            broker.answer(asker.asked.back().id, PermissionDecision::Deny);
        }
        const std::string fresh = "https://fresh.example";
        EXPECT_TRUE(broker.quiet(fresh, c.quiet));
        EXPECT_EQ(broker.state(fresh, c.quiet), PermissionState::Denied);
        broker.request(&kPage, fresh, c.quiet, page.make());
        EXPECT_EQ(page.got.back(), "deny");
        EXPECT_EQ(asker.asked.size(), c.asked.size()) << "asked although quiet";
        // Nothing is remembered for the origin that was not asked.
        EXPECT_EQ(broker.state(fresh, c.still_asked), PermissionState::Prompt);
        broker.request(&kPage, fresh, c.still_asked, page.make());
        EXPECT_EQ(asker.asked.size(), c.asked.size() + 1) << "another kind is still asked";
    }
}

TEST(PermissionBroker, TheApplicationsOwnQuestionsAreCountedApartFromOtherSites) {
    // Questions turned down in turn (origin, kind), then whether a fresh
    // request of each kind is still asked: from the hosted application, and
    // from a site not seen before.
    constexpr const char* kApp = "https://app.example";
    struct Expect {
        PermissionKind kind;
        bool app_asked;
        bool other_asked;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, PermissionKinds>> turned_down;
        std::vector<Expect> then;
    };
    for (const Case& c : std::vector<Case>{
             {"three other sites quiet the kind for sites, never for the application",
              {{"https://a.example", Notifications}, {"https://b.example", Notifications},
               {"http://a.example", Notifications}},
              {{Notifications, true, false}, {Camera, true, true}}},
             {"the application's own turn-downs leave other sites asked",
              {{kApp, Notifications}, {"https://a.example", Notifications}, {"https://b.example", Notifications}},
              {{Notifications, false, true}}},
             {"another port of the application's host is another site",
              {{"https://app.example:8443", Camera}, {"https://a.example", Camera},
               {"https://b.example", Camera | Microphone}},
              {{Camera, true, false}, {Microphone, true, true}}},
             {"a turn-down of the application's is remembered for it alone",
              {{kApp, Camera}, {kApp, Camera | Microphone}, {"https://a.example", Camera}},
              {{Camera, false, true}, {Microphone, true, true}}},
         }) {
        SCOPED_TRACE(c.name);
        RecordingAsker asker;
        Answers page;
        PermissionBroker broker(asker, std::string(kApp) + "/");
        for (const auto& [origin, kinds] : c.turned_down) {
            // Each request is asked unless an earlier answer of that origin
            // already covers it; a question on the screen is turned down.
            const size_t before = asker.asked.size();
            broker.request(&kPage, origin, kinds, page.make());
            if (asker.asked.size() > before) broker.answer(asker.asked.back().id, PermissionDecision::Deny);
            EXPECT_EQ(page.got.back(), "deny");
        }
        for (const Expect& e : c.then) {
            for (const auto& [origin, asked] : {std::pair<std::string, bool>{kApp, e.app_asked},
                                                {"https://fresh.example", e.other_asked}}) {
                SCOPED_TRACE(origin + " " + describe_permission(e.kind));
                // What permissions.query() reports agrees with what a request gets.
                const bool remembered = broker.state(origin, e.kind) != PermissionState::Prompt;
                EXPECT_EQ(broker.state(origin, e.kind), asked ? PermissionState::Prompt : PermissionState::Denied);
                EXPECT_EQ(broker.quiet(origin, e.kind) || remembered, !asked);
                const size_t before = asker.asked.size();
                broker.request(&kPage, origin, e.kind, page.make());
                EXPECT_EQ(asker.asked.size() > before, asked);
                if (asker.asked.size() > before) broker.answer(asker.asked.back().id, PermissionDecision::Allow);
            }
        }
    }
}

TEST(PermissionBroker, QuietingLeavesAllowedOriginsAndQueuedRequestsSettleByIt) {
    RecordingAsker asker;
    Answers allowed, queued;
    PermissionBroker broker(asker);
    broker.request(&kPage, kSite, Notifications, allowed.make());
    broker.answer(asker.asked.back().id, PermissionDecision::Allow);
    for (int i = 0; i < 2; ++i) {
        broker.request(&kPage, "https://n" + std::to_string(i) + ".example", Notifications, queued.make());
        broker.answer(asker.asked.back().id, PermissionDecision::Deny);
    }
    // The third refusal is on the screen while two more wait behind it.
    broker.request(&kPage, "https://third.example", Notifications, queued.make());
    broker.request(&kPage, "https://fourth.example", Notifications, queued.make());
    broker.request(&kOtherPage, "https://fifth.example", Notifications, queued.make());
    const size_t questions = asker.asked.size();
    broker.answer(asker.asked.back().id, PermissionDecision::Deny);
    EXPECT_EQ(asker.asked.size(), questions) << "the waiting ones are not asked";
    EXPECT_EQ(queued.got, std::vector<std::string>(5, "deny"));
    // An origin the person allowed keeps its answer.
    broker.request(&kPage, kSite, Notifications, allowed.make());
    EXPECT_EQ(allowed.got, (std::vector<std::string>{"allow", "allow"}));
    EXPECT_EQ(broker.state(kSite, Notifications), PermissionState::Granted);
}

TEST(PermissionBroker, SharingTheScreenIsAskedEveryTime) {
    RecordingAsker asker;
    Answers page;
    PermissionBroker broker(asker);
    for (int i = 0; i < 2; ++i) {
        broker.request(&kPage, kSite, Screen, page.make());
        ASSERT_EQ(asker.asked.size(), size_t(i + 1)) << "allowed before, asked again";
        broker.answer(asker.asked.back().id, PermissionDecision::Allow);
        EXPECT_EQ(broker.state(kSite, Screen), PermissionState::Prompt);
    }
    // Two waiting at once: the first one's Allow does not answer the second.
    broker.request(&kPage, kSite, Screen, page.make());
    broker.request(&kPage, kSite, Screen, page.make());
    broker.answer(asker.asked.back().id, PermissionDecision::Allow);
    ASSERT_EQ(asker.asked.size(), 4u);
    // A denial is kept.
    broker.answer(asker.asked.back().id, PermissionDecision::Deny);
    EXPECT_EQ(broker.state(kSite, Screen), PermissionState::Denied);
    broker.request(&kPage, kSite, Screen, page.make());
    EXPECT_EQ(asker.asked.size(), 4u);
    EXPECT_EQ(page.got, (std::vector<std::string>{"allow", "allow", "allow", "deny", "deny"}));
}

TEST(PermissionBroker, AKindItDoesNotKnowIsDeniedWithoutAQuestion) {
    RecordingAsker asker;
    Answers page;
    PermissionBroker broker(asker);
    const auto unknown = static_cast<PermissionKind>(16);
    broker.request(&kPage, kSite, Camera, page.make());
    broker.answer(asker.asked.back().id, PermissionDecision::Allow);
    broker.request(&kPage, kSite, unknown, page.make());
    // Even beside a kind the person allowed.
    broker.request(&kPage, kSite, Camera | unknown, page.make());
    EXPECT_EQ(page.got, (std::vector<std::string>{"allow", "deny", "deny"}));
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(broker.state(kSite, unknown), PermissionState::Denied);
}

// An answer that arrives while the page's callback runs (the engine may ask
// again at once) finds the broker in a consistent state.
TEST(PermissionBroker, AnswerCallbacksMayAskAgain) {
    RecordingAsker asker;
    std::vector<std::string> got;
    PermissionBroker broker(asker);
    broker.request(&kPage, kSite, Camera, [&](PermissionDecision) {
        got.push_back("first");
        broker.request(&kPage, kSite, Camera, [&](PermissionDecision d) {
            got.push_back(d == PermissionDecision::Allow ? "again allowed" : "again denied");
        });
        broker.request(&kPage, kSite, Notifications, [&](PermissionDecision) { got.push_back("n"); });
    });
    broker.answer(asker.asked[0].id, PermissionDecision::Allow);
    EXPECT_EQ(got, (std::vector<std::string>{"first", "again allowed"}));
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_EQ(broker.open_question(), asker.asked[1].id);
}

}  // namespace
}  // namespace orvelin::shell
