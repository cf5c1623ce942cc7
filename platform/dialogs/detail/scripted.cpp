// The scripted back end: takes the test's queued answers in order and records each dialog. The
// answer is given inside the loop's nested level, as a real dialog's would be, so a test sees
// the same holding of events and can close the parent meanwhile.
#include "platform/dialogs/detail/backend.hpp"

namespace morv::dialogs {

// Hands out the script's own queue and record by reference, so what the back end pops and appends
// is what the test sees in its Script.
class ScriptedAccess {
public:
    static std::deque<ScriptedAnswer>& answers(Script& script) { return script.answers_; }
    static std::vector<Script::Shown>& shown(Script& script) { return script.shown_; }
};

namespace detail {

namespace {

class ScriptedBackend final : public Backend {
public:
    ScriptedBackend(window::EventLoop& loop, std::shared_ptr<Script> script)
        : loop_(loop), script_(std::move(script)) {}

    window::EventLoop& loop() const override { return loop_; }

    std::optional<std::size_t> alert(const window::Window& parent, const Alert& alert) override {
        return show<std::optional<std::size_t>>(parent, alert);
    }
    std::optional<std::filesystem::path> open(const window::Window& parent, const OpenPanel& panel) override {
        return show<std::optional<std::filesystem::path>>(parent, panel);
    }
    std::optional<std::filesystem::path> save(const window::Window& parent, const SavePanel& panel) override {
        return show<std::optional<std::filesystem::path>>(parent, panel);
    }
    std::optional<std::filesystem::path> folder(const window::Window& parent, const FolderPanel& panel) override {
        return show<std::optional<std::filesystem::path>>(parent, panel);
    }

    std::unique_ptr<OpenPanelWindow> save_async(const window::Window& parent, const SavePanel& panel,
                                                std::shared_ptr<PendingState> state) override {
        auto& shown = ScriptedAccess::shown(*script_);
        auto& answers = ScriptedAccess::answers(*script_);
        const std::size_t index = shown.size();
        // The depth is the caller's own, since this panel opens no nested level.
        shown.push_back({panel, parent.id(), loop_.modal_depth(), false});
        if (answers.empty()) {
            state->give(std::nullopt);
            return nullptr;
        }
        ScriptedAnswer next = std::move(answers.front());
        // The answer leaves the queue before `while_open` runs, so a dialog shown from there takes
        // the one after it.
        answers.pop_front();
        if (next.while_open)
            next.while_open();
        auto* path = std::get_if<std::optional<std::filesystem::path>>(&next.answer);
        // That hook may have added records and moved the vector's storage, so the entry is looked
        // up by index. An answer of another type leaves `answered` false and is given as a
        // dismissal.
        if (path)
            ScriptedAccess::shown(*script_)[index].answered = true;
        state->give(path ? *path : std::nullopt);
        // The answer is already in `state`, so there is no panel left to keep on screen.
        return nullptr;
    }

private:
    // Answer is the result type of the dialog: an optional index for an alert, an optional path
    // for a panel. It also selects which alternative of the queued answer counts.
    template <class Answer, class Dialog>
    Answer show(const window::Window& parent, const Dialog& dialog) {
        auto& shown = ScriptedAccess::shown(*script_);
        auto& answers = ScriptedAccess::answers(*script_);
        std::size_t index = shown.size();
        // Recorded even when no answer is queued, with depth 0 until the nested level is entered
        // below.
        shown.push_back({dialog, parent.id(), 0, false});
        std::optional<ScriptedAnswer> next;
        if (!answers.empty()) {
            next = std::move(answers.front());
            answers.pop_front();
        }
        bool opened = false;
        loop_.run_nested([&] {
            // The loop may ask the condition more than once; the flag keeps the hook to a single
            // run.
            if (!opened) {
                opened = true;
                // `while_open` may show another dialog: the record is found again by index.
                shown[index].modal_depth = loop_.modal_depth();
                if (next && next->while_open)
                    next->while_open();
            }
            // True at once: the nested level lasts just long enough to run the hook.
            return true;
        });
        if (!next)
            return {};
        // A queued answer of the wrong kind, such as a path for an alert, is used up and reads as
        // a dismissal. An empty optional of the right kind is a real answer and does set
        // `answered`.
        auto* answer = std::get_if<Answer>(&next->answer);
        if (!answer)
            return {};
        ScriptedAccess::shown(*script_)[index].answered = true;
        return *answer;
    }

    window::EventLoop& loop_;
    std::shared_ptr<Script> script_;
};

}  // namespace

std::shared_ptr<Backend> make_scripted_backend(window::EventLoop& loop, std::shared_ptr<Script> script) {
    return std::make_shared<ScriptedBackend>(loop, std::move(script));
}

}  // namespace detail
}  // namespace morv::dialogs
