#pragma once
// What the workstation core asks of the archive side. The archive subsystem fills
// this in; until then the defaults do nothing.
namespace ws {

class ArchivesSeam {
public:
    virtual ~ArchivesSeam() = default;
    // The archive windows created at start (reading window, collector medium
    // browser, folder dialog ...).
    virtual void createStartupWindows() {}
    // "Загрузить архив...": the open-archive dialog, run once at start when the
    // program was given an argument.
    virtual void OpenArhExecute() {}
};

} // namespace ws
