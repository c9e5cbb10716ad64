#pragma once
// MainActions: the main window's commands, made once where the window is built
// (mainwindow.cpp). Each keeps its documented object name there, for the settings,
// docs/windows.md and the tests; the window's helpers and the views reach them
// through these members only. The comment after each member is that name.
class QAction;

struct MainActions {
    // File.
    QAction *openArchive = nullptr;          // OpenArh: "Загрузить архив..."
    QAction *openMap = nullptr;              // OpenMap
    QAction *mergeDumps = nullptr;           // MakeDVZ: "Объединить файлы..."
    QAction *recoverArchive = nullptr;       // RecoverArh
    QAction *batchProcessing = nullptr;      // PocketDVZ: "Пакетная обработка..."
    QAction *instantValues = nullptr;        // ViewMon: "Мгновенные значения..."
    QAction *saveData = nullptr;             // SaveDATA
    QAction *restoreData = nullptr;          // LoadDATA
    QAction *exit = nullptr;                 // Exit

    // Views and what the list shows.
    QAction *tableView = nullptr;            // TblShow
    QAction *mapView = nullptr;              // MapShow
    QAction *schemeView = nullptr;           // ShmShow
    QAction *zoomIn = nullptr;               // Zoomin
    QAction *zoomOut = nullptr;              // Zoomout
    QAction *details = nullptr;              // Detals: the parameter table
    QAction *heatSystems = nullptr;          // TSist: one row per heat system
    QAction *switchedOff = nullptr;          // OTKL: switched-off meters listed
    QAction *groups = nullptr;               // GrpShow: the list with its group rows
    QAction *fullWidth = nullptr;            // SizeFull: the map or schemes without the list
    QAction *showOnMap = nullptr;            // Show: the selected-object picture
    QAction *moveObject = nullptr;           // Move: the current object to the clicked point

    // Monitoring.
    QAction *monitoring = nullptr;           // GoMntr: monitoring on or off
    QAction *monitoringMenuItem = nullptr;   // N_GoMntr: the same, with F5
    QAction *quickPolling = nullptr;         // Opros: "Быстрый мониторинг"
    QAction *checksOfCurrent = nullptr;      // N34: parameter checks of the current meter on
    QAction *checksOfAll = nullptr;          // N35: parameter checks of all meters on
    QAction *alarms = nullptr;               // ViewErr: "Срабатывание сигнализации..."
    QAction *exchangeProgram = nullptr;      // Obmen
    QAction *meterSearch = nullptr;          // FindSch: "Широковещательный запрос"
    QAction *remoteConsole = nullptr;        // ZoriDU: "Дистанционное управление"
    QAction *modemSetup = nullptr;           // Modem
    QAction *settings = nullptr;             // Options

    // Tasks: the objects of the database.
    QAction *objectEditor = nullptr;         // RdctDB
    QAction *addObject = nullptr;            // AddSch
    QAction *addHeatSystem = nullptr;        // AddTs
    QAction *deleteObject = nullptr;         // DelTs
    QAction *switchOffObject = nullptr;      // OffSch: the object menu's check item
    QAction *switchCurrentOffOn = nullptr;   // OffOnSch
    QAction *switchAllOffOn = nullptr;       // OffOnAll
    QAction *telephoneForAll = nullptr;      // AddTelAll: "Изменить № телефона"
    QAction *regionalInfo = nullptr;         // InfoVIS: "Информация для ВИС МВИТУ"
    QAction *openDatabase = nullptr;         // OpenDB
    QAction *viewDatabase = nullptr;         // ViewDB

    // Archive.
    QAction *archiveProcessing = nullptr;    // ArhDatMy: "Обработка архива"
    QAction *archiveCurrent = nullptr;       // Arhiv: the current meter's archive
    QAction *archiveAll = nullptr;           // ArhivAll: every meter's archive
    QAction *collectorReader = nullptr;      // Sklavor: "Чтение архива с УС"
    QAction *collectorMedium = nullptr;      // Sklavor2: "Чтение архива с УС2"

    // Help.
    QAction *help = nullptr;                 // Help
    QAction *about = nullptr;                // About
};
