#pragma once
// The file dialogs of every program: Qt's own dialog in its detail view, sizes in the
// units a Russian desktop names ("байт", "КБ", "МБ", "ГБ"), the columns fitted to
// their texts once a folder is listed, and a size that fits the screen it opens on.
#include <QString>

class QFileDialog;
class QWidget;

namespace filedialogs {

// A file size as the dialogs show it: bytes below 1024, else КБ, МБ or ГБ with one
// decimal (',' as the separator).
QString sizeText(qint64 bytes);

// Prepares a dialog the caller goes on to set up and open.
void prepare(QFileDialog &dialog);

// An existing file to open, or an empty text when the operator cancelled.
QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
// A file to save to (the dialog asks before overwriting), or an empty text.
QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);

} // namespace filedialogs
