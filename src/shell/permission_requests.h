#pragma once

// What a page may use only after the person at the screen has said yes: the
// camera, the microphone, sharing the screen and showing notifications. The
// web engine hands such requests to the back end; this broker decides what is
// already known, asks the rest one question at a time, in the order the
// requests came, and remembers the answers for the rest of the run, for that
// origin and kind. Nothing is written anywhere: the next launch asks again.
//
// The broker never decides for the person: a request is allowed only when
// the person allowed every kind it is for, in this run. Anything else (no
// answer yet, a page that went away, a window that closed, a kind it does
// not know) is a denial. It is built for pages that try to wear the person
// down or catch a stray click, as a hostile site would:
//   - sharing the screen is asked every time: an Allow is never kept;
//   - once the person has turned down kQuietAfterDenials questions of one
//     kind in a run, from whatever origins, that kind is denied without a
//     question until the next launch, so a page hopping from origin to
//     origin stops being asked.
// The hosted application's own questions are counted apart: other sites
// cannot silence the application the person installed, and only
// kQuietAfterDenials turn-downs of its own questions make it quiet.
//
// Main thread only, like the web views whose requests it handles.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "shell/site_name.h"

namespace orvelin::shell {

enum class PermissionKind : uint8_t {
    Camera = 1,
    Microphone = 2,
    Screen = 4,
    Notifications = 8,
};

// The kinds one request is for: getUserMedia with audio and video asks for
// the camera and the microphone together, and the person answers once.
class PermissionKinds {
public:
    constexpr PermissionKinds() = default;
    constexpr PermissionKinds(PermissionKind kind) : m_bits(static_cast<uint8_t>(kind)) {}

    constexpr PermissionKinds operator|(PermissionKinds other) const {
        PermissionKinds both;
        both.m_bits = static_cast<uint8_t>(m_bits | other.m_bits);
        return both;
    }
    constexpr bool contains(PermissionKind kind) const {
        return (m_bits & static_cast<uint8_t>(kind)) != 0;
    }
    constexpr bool empty() const { return m_bits == 0; }
    // Whether every kind is one the broker knows how to ask about.
    constexpr bool all_known() const { return (m_bits & ~kKnownBits) == 0; }
    constexpr bool operator==(const PermissionKinds&) const = default;

    template <typename F>
    void for_each(F&& f) const {
        for (PermissionKind kind : {PermissionKind::Camera, PermissionKind::Microphone,
                                    PermissionKind::Screen, PermissionKind::Notifications})
            if (contains(kind)) f(kind);
    }

private:
    static constexpr uint8_t kKnownBits = 1 | 2 | 4 | 8;
    uint8_t m_bits = 0;
};

constexpr PermissionKinds operator|(PermissionKind a, PermissionKind b) {
    return PermissionKinds(a) | PermissionKinds(b);
}

enum class PermissionDecision { Allow, Deny };

// Questions of one kind the person may turn down in a run before that kind
// is denied without asking.
inline constexpr int kQuietAfterDenials = 3;

// What the page would learn from navigator.permissions.query().
enum class PermissionState { Prompt, Granted, Denied };

// What is wanted, in the words of the question: "use your camera and
// microphone", "share your screen", "show notifications".
std::string describe_permission(PermissionKinds kinds);

// A question for the person. The origin is the one the back end recorded
// for the page's document (scheme, host and port), never text of the page's.
struct PermissionQuestion {
    uint64_t id = 0;
    std::string origin;
    PermissionKinds kinds;
    // The page that asks (the broker's Source): where the question shows.
    const void* source = nullptr;
};

// The question in words: the site and what it wants ("example.co.uk wants
// to use your camera and microphone."), and below it the full origin and
// how long the answer holds.
struct QuestionWords {
    std::string text;
    std::string detail;
};
QuestionWords question_words(const PermissionQuestion& question, const SiteName& name);

// Shows the question and reports the answer to the broker (answer()). The
// back end's dialog; a list of what was asked in the unit tests.
class PermissionAsker {
public:
    virtual ~PermissionAsker() = default;
    virtual void ask(const PermissionQuestion& question) = 0;
    // The question is no longer wanted (its page went away): take it off
    // the screen without an answer.
    virtual void withdraw(uint64_t question_id) = 0;
};

class PermissionBroker {
public:
    using Answer = std::function<void(PermissionDecision)>;
    // Which page made a request: a request is withdrawn when its page goes.
    using Source = const void*;

    // `application_origin` is the hosted application's (scheme, host and
    // port); empty when there is none, and every origin counts as another
    // site's.
    explicit PermissionBroker(PermissionAsker& asker, std::string application_origin = {})
        : m_asker(asker), m_application_origin(std::move(application_origin)) {}
    PermissionBroker(const PermissionBroker&) = delete;
    PermissionBroker& operator=(const PermissionBroker&) = delete;
    // Pending requests are denied: their pages are going too.
    ~PermissionBroker();

    // Answers at once when the person has already answered every kind of the
    // request in this run (a denial of any kind denies it), otherwise queues
    // a question. Denied at once, and nothing remembered: an empty request,
    // one with a kind the broker does not know, one without an origin (an
    // opaque page: there is nobody to name in the question), and one of a
    // kind the person has turned down too often (quiet()).
    void request(Source source, std::string origin, PermissionKinds kinds, Answer answer);

    // The person's answer to the question on the screen; stale ids are ignored.
    void answer(uint64_t question_id, PermissionDecision decision);

    // The page of these requests went away (navigation, reload, its web
    // process ended, its window is closing): each is denied without a
    // question, and the open question, if it is one of them, is withdrawn.
    void withdraw(Source source);

    // What a request of this origin and kind would get now, without asking:
    // what the person decided in this run, "denied" once the kind is quiet
    // for the origin, and "prompt" otherwise.
    PermissionState state(const std::string& origin, PermissionKind kind) const;

    // Whether requests of this origin and kind are denied without a question
    // for the rest of the run: the person turned down kQuietAfterDenials
    // questions of the kind from the hosted application, when the origin is
    // the application's, or else from other sites taken together.
    bool quiet(const std::string& origin, PermissionKind kind) const;

    // Whether a question is on the screen (for tests and diagnostics).
    std::optional<uint64_t> open_question() const;

private:
    struct Pending {
        PermissionQuestion question;
        Answer answer;
    };

    // The answer a request gets without a question, if any.
    std::optional<PermissionDecision> known(const std::string& origin, PermissionKinds kinds) const;
    std::optional<PermissionDecision> remembered(const std::string& origin, PermissionKinds kinds) const;
    void ask_next();
    void settle(Pending pending, PermissionDecision decision);

    // Whose turn-downs a question of `origin` counts among.
    enum class Asker { Application, OtherSites };
    Asker asker_of(const std::string& origin) const;

    PermissionAsker& m_asker;
    std::string m_application_origin;
    std::map<std::pair<std::string, PermissionKind>, PermissionDecision> m_decisions;
    std::map<std::pair<Asker, PermissionKind>, int> m_turned_down;
    std::deque<Pending> m_queue;  // the front is on the screen once asked
    bool m_front_asked = false;
    uint64_t m_next_id = 1;
};

}  // namespace orvelin::shell
