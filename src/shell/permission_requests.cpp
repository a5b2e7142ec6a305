/*
 * Decides whether an origin may use a capability, asking the person when no earlier answer settles
 * it. Requests wait in a queue, and at most its front is open as a question, which m_front_asked
 * records. An answer is stored per origin and kind, passed to the requester, and followed by the
 * next question; queued requests it has settled are then answered without one. Denials are also
 * counted per group of origins, and enough of them silence further questions. Callbacks and the
 * asker may call back in, so the queue is brought up to date before either runs.
 */
#include "shell/permission_requests.h"

#include <vector>

namespace orvelin::shell {

// Camera and microphone merge into one part, so all four kinds read "use your camera and
// microphone, share your screen and show notifications". No kinds give an empty text.
std::string describe_permission(PermissionKinds kinds) {
    std::vector<std::string> parts;
    const bool camera = kinds.contains(PermissionKind::Camera);
    const bool microphone = kinds.contains(PermissionKind::Microphone);
    if (camera && microphone)
        parts.push_back("use your camera and microphone");
    else if (camera)
        parts.push_back("use your camera");
    else if (microphone)
        parts.push_back("use your microphone");
    if (kinds.contains(PermissionKind::Screen)) parts.push_back("share your screen");
    if (kinds.contains(PermissionKind::Notifications)) parts.push_back("show notifications");

    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Only the last part is joined with "and"; with two parts that is the sole separator.
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

QuestionWords question_words(const PermissionQuestion& question, const SiteName& name) {
    // A denial is kept for the run; an Allow too, except to share the screen.
    const char* holds = question.kinds.contains(PermissionKind::Screen)
                            ? "Orvelin asks again each time; a denial holds until it is closed."
                            : "Your answer holds until Orvelin is closed.";
    return {name.site + " wants to " + describe_permission(question.kinds) + ".",
            name.origin + "\n" + holds};
}

PermissionBroker::~PermissionBroker() {
    // The queue is emptied before any callback runs, so one that calls back in cannot disturb this
    // loop.
    std::deque<Pending> pending = std::move(m_queue);
    m_queue.clear();
    for (Pending& entry : pending) settle(std::move(entry), PermissionDecision::Deny);
}

// One denied kind denies the whole set, and Allow needs every kind allowed. An empty set would
// come out as Allow, which is why known() turns it away first.
std::optional<PermissionDecision> PermissionBroker::remembered(const std::string& origin,
                                                               PermissionKinds kinds) const {
    bool all_allowed = true;
    bool any_denied = false;
    kinds.for_each([&](PermissionKind kind) {
        auto it = m_decisions.find({origin, kind});
        if (it == m_decisions.end())
            all_allowed = false;
        else if (it->second == PermissionDecision::Deny)
            any_denied = true;
    });
    if (any_denied) return PermissionDecision::Deny;
    if (all_allowed) return PermissionDecision::Allow;
    return std::nullopt;
}

// The answer that can be given without asking, or nullopt when a question is needed. Stored
// decisions come before the quiet check, so a full Allow outlasts later denials that quiet the
// group.
std::optional<PermissionDecision> PermissionBroker::known(const std::string& origin,
                                                          PermissionKinds kinds) const {
    if (kinds.empty() || !kinds.all_known() || !site_host(origin)) return PermissionDecision::Deny;
    if (auto decision = remembered(origin, kinds)) return decision;
    bool quieted = false;
    // One quiet kind is enough to deny the whole set.
    kinds.for_each([&](PermissionKind kind) { quieted = quieted || quiet(origin, kind); });
    if (quieted) return PermissionDecision::Deny;
    return std::nullopt;
}

// All origins but the application's share one count, so denials given to different sites add up.
// With no application origin set, every origin falls in that shared group.
PermissionBroker::Asker PermissionBroker::asker_of(const std::string& origin) const {
    return !m_application_origin.empty() && same_origin(origin, m_application_origin) ? Asker::Application
                                                                                      : Asker::OtherSites;
}

bool PermissionBroker::quiet(const std::string& origin, PermissionKind kind) const {
    auto it = m_turned_down.find({asker_of(origin), kind});
    return it != m_turned_down.end() && it->second >= kQuietAfterDenials;
}

// The callback may run before this returns, when the answer is already known or the asker replies
// at once.
void PermissionBroker::request(Source source, std::string origin, PermissionKinds kinds,
                               Answer answer) {
    if (auto decision = known(origin, kinds)) {
        if (answer) answer(*decision);
        return;
    }
    Pending pending;
    pending.question = {m_next_id++, std::move(origin), kinds, source};
    pending.answer = std::move(answer);
    m_queue.push_back(std::move(pending));
    ask_next();
}

void PermissionBroker::answer(uint64_t question_id, PermissionDecision decision) {
    // A late, repeated or mistaken answer is ignored: only the id of the open question counts.
    if (m_queue.empty() || !m_front_asked || m_queue.front().question.id != question_id) return;
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();
    m_front_asked = false;
    // Only what was asked is remembered: a kind answered before keeps its
    // answer. Sharing the screen is asked each time: its Allow is for this
    // request alone.
    pending.question.kinds.for_each([&](PermissionKind kind) {
        // Counted for each kind in the question, even one whose stored decision stays as it was.
        if (decision == PermissionDecision::Deny) m_turned_down[{asker_of(pending.question.origin), kind}] += 1;
        if (kind == PermissionKind::Screen && decision == PermissionDecision::Allow) return;
        // try_emplace leaves an existing entry alone. If camera is already allowed and a question
        // for camera and screen is denied, camera stays allowed and only screen is stored as
        // denied.
        m_decisions.try_emplace({pending.question.origin, kind}, decision);
    });
    // The callback may itself make a request and so open the next question; ask_next then finds
    // m_front_asked set and does nothing.
    settle(std::move(pending), decision);
    ask_next();
}

// Drops the requests of one source and answers them with Deny. These denials are neither stored
// nor counted, since the person did not give them.
void PermissionBroker::withdraw(Source source) {
    std::vector<Pending> gone;
    std::deque<Pending> kept;
    bool front_gone = false;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].question.source == source) {
            if (i == 0 && m_front_asked) front_gone = true;
            gone.push_back(std::move(m_queue[i]));
        } else {
            kept.push_back(std::move(m_queue[i]));
        }
    }
    if (gone.empty()) return;
    m_queue = std::move(kept);
    if (front_gone) {
        m_front_asked = false;
        // The open question was at index 0, so it is the first in gone. With the flag already
        // cleared, an answer arriving for it now is ignored.
        m_asker.withdraw(gone.front().question.id);
    }
    for (Pending& pending : gone) settle(std::move(pending), PermissionDecision::Deny);
    ask_next();
}

// Never opens a question. Screen stays at Prompt after an Allow, because that Allow is not stored.
PermissionState PermissionBroker::state(const std::string& origin, PermissionKind kind) const {
    auto decision = known(origin, kind);
    if (!decision) return PermissionState::Prompt;
    return *decision == PermissionDecision::Allow ? PermissionState::Granted : PermissionState::Denied;
}

std::optional<uint64_t> PermissionBroker::open_question() const {
    if (m_queue.empty() || !m_front_asked) return std::nullopt;
    return m_queue.front().question.id;
}

void PermissionBroker::ask_next() {
    // Requests that an earlier answer has settled meanwhile need no question.
    while (!m_front_asked && !m_queue.empty()) {
        Pending& front = m_queue.front();
        if (auto decision = known(front.question.origin, front.question.kinds)) {
            // Moved out and popped before the callback runs, since the callback may change the
            // queue; front is dangling from the pop on.
            Pending pending = std::move(front);
            m_queue.pop_front();
            settle(std::move(pending), *decision);
            continue;
        }
        // Set before asking, because answer() ignores replies while it is false.
        m_front_asked = true;
        // Copied: the asker may answer at once, which pops the front.
        PermissionQuestion question = front.question;
        m_asker.ask(question);
        return;
    }
}

// Takes the request by value, so its callback is used up here; a request without one is just
// dropped.
void PermissionBroker::settle(Pending pending, PermissionDecision decision) {
    if (pending.answer) pending.answer(decision);
}

}  // namespace orvelin::shell
