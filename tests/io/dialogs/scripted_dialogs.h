// A dialog back end for tests: it records every dialog started and answers them, one poll at a
// time, from a queue of scripted answers, so no dialog program ever runs.
#pragma once

#include "io/dialogs/dialogs.h"
#include "platform/window/dialog_program.h"

#include <deque>
#include <memory>
#include <vector>

class ScriptedDialogs final : public DialogBackEnd {
public:
    ScriptedDialogs() { Dialogs_SetBackEnd(this); }
    ~ScriptedDialogs() override { Dialogs_SetBackEnd(nullptr); }

    bool CanShow() override { return canShow; }
    std::unique_ptr<DialogRun> Start(const DialogRequest& request) override
    {
        started.push_back(request);
        return std::make_unique<Run>(*this);
    }

    void Answer(bool accepted, std::string text = {}) { answers.push_back({accepted, std::move(text)}); }

    bool canShow = true;
    std::vector<DialogRequest> started;
    std::deque<DialogAnswer> answers;

private:
    struct Run final : DialogRun {
        explicit Run(ScriptedDialogs& owner) : owner(owner) {}
        bool Poll(DialogAnswer* answer) override
        {
            if (owner.answers.empty()) return false;
            *answer = owner.answers.front();
            owner.answers.pop_front();
            return true;
        }
        ScriptedDialogs& owner;
    };
};
