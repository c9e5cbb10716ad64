#pragma once
// The programs speak Russian whatever the machine's language: Qt's own texts (standard
// dialogs, buttons, the calendar) come from Qt's Russian translations, and month and
// day names from a Russian default locale. Numbers and dates that go into files never
// take the default locale: they are written by numformat.
class QCoreApplication;

// Makes Qt's system locale Russian for this process: the file dialog writes its dates
// ("15.12.2026 10:00") and sizes by the system locale, not the default one. Call it
// before the application object exists; the C library's locale stays as the
// environment sets it.
void useRussianSystemLocale();

// Sets the Russian default locale and installs Qt's Russian translations into `app`,
// with the few texts they lack (the file dialog's "Папка"); false when the
// translations cannot be found (Qt's texts then stay in English).
bool useRussianLanguage(QCoreApplication &app);
