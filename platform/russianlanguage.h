#pragma once
// The programs speak Russian whatever the machine's language: Qt's own texts (standard
// dialogs, buttons, the calendar) come from Qt's Russian translations, and month and
// day names from a Russian default locale. Numbers and dates that go into files never
// take the default locale: they are written by numformat.
class QCoreApplication;

// Sets the Russian default locale and installs Qt's Russian translations into `app`;
// false when the translations cannot be found (the texts then stay in English).
bool useRussianLanguage(QCoreApplication &app);
