#pragma once
// The settings dialog as the start-up uses it: shown on its module page while module
// paths are missing; NoSettingsDialog stands for none.
namespace ws {

class OptionsSeam {
public:
    virtual ~OptionsSeam() = default;
    // runSettingsDialog: runs the dialog modally (with the tabs of OptionsTabMask).
    // False when there is no dialog to show.
    virtual bool runSettingsDialog() = 0;
};

// No settings dialog to show (before it is built, or headless): it counts as
// cancelled.
class NoSettingsDialog : public OptionsSeam {
public:
    bool runSettingsDialog() override { return false; }
};

} // namespace ws
