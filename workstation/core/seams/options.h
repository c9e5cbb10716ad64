#pragma once
// The settings dialog as the start-up uses it: shown on its module page while module
// paths are missing. Until the dialog is built there is none to show.
namespace ws {

class OptionsSeam {
public:
    virtual ~OptionsSeam() = default;
    // runSettingsDialog: runs the dialog modally (with the tabs of OptionsTabMask).
    // False when there is no dialog to show.
    virtual bool runSettingsDialog() { return false; }
};

} // namespace ws
