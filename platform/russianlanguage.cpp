#include "platform/russianlanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts of Qt that its Russian translations do not carry (they still name the context
// of Qt 5): the file dialog's type column and the like.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        struct Text {
            const char *context, *source, *russian;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестный"},
        };
        for (const Text &t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.russian);
        return {};
    }
};

// Restores one environment variable when it goes out of scope.
class KeptVariable {
public:
    explicit KeptVariable(const char *name) : name_(name), value_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {}
    ~KeptVariable()
    {
        if (wasSet_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray value_;
    bool wasSet_;
};

} // namespace

void useRussianSystemLocale()
{
    // Qt reads the system locale from the environment once, at its first use; the
    // variable is put back at once, so the C library (and the programs started from
    // here) keep the machine's own locale, which may have no Russian installed.
    KeptVariable all("LC_ALL");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QLocale::system();
}

bool useRussianLanguage(QCoreApplication &app)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto *translator = new QTranslator(&app);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Translators are searched from the last installed: Qt's own come first.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    return QCoreApplication::installTranslator(translator);
}
