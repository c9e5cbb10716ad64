/*
 * Simulates a data collector that answers binary request frames from an in-memory tree of folders
 * and files, a list of unit numbers and a set of stored meters. requestLength finds where a
 * pending request ends, and answer then offers it to the stored meters before testing whether it
 * carries the collector's own number. File commands depend on earlier ones: changeFolder sets
 * current_, which listing and deleting work from, and nextEntry keeps its place between calls.
 * Silence, an empty byte array, is how a refused or unknown request is answered.
 */
#include "simulators/collector.h"

#include "protocol/dumprecords.h"
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"

namespace sim {

namespace {

constexpr uint8_t CollectorCommand = protocol::CMD_COLLECTOR;
constexpr uint8_t UnitsCommand = protocol::CMD_US2_UNITS;
constexpr uint8_t ControlCommand = protocol::CMD_CONTROL;
constexpr uint8_t ControlClearFlash = 18;
constexpr uint8_t ClearFlashArgument = 64;
constexpr uint8_t UnitCountSelector = 255;
// Six numbers of four bytes each, starting at byte 5, take bytes 5 to 28 of a long answer.
constexpr int UnitsPerAnswer = 6;
constexpr int LongFrame = 32;
constexpr int TextAt = 6;
constexpr int ShortTextEnd = 14;  // text bytes 6-13 of a 16-byte frame
constexpr int LongTextEnd = 30;   // text bytes 6-29 of a 32-byte frame
constexpr int VersionTextAt = 5;
constexpr int ModelAt = 11;
constexpr int NameAt = 7;

// Byte 5 of a CollectorCommand request picks one of these; other values get no answer.
enum SubCommand : uint8_t { ChangeFolder = 1, NextEntry = 2, DeleteFile = 5, DeleteFolder = 6 };

const QString Root = QStringLiteral("/");
const QString MakerFolder = QStringLiteral("/DRAVEL");

// "/DRAVEL/00001234" gives "/DRAVEL", and "/DRAVEL" gives "/" because its only slash is at 0. The
// root is its own parent, so code that looks for children has to leave it out.
QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? Root : path.left(slash);
}

// Drops the last two bytes, computes them again from the rest and compares the whole frame.
bool validFrame(const QByteArray &frame)
{
    return protocol::withCheckBytes(frame.left(frame.size() - 2)) == frame;
}

// Reads the number from the start of the request without a length test, so the caller must have
// checked the size first, as answer does.
uint32_t numberOf(const QByteArray &request)
{
    return protocol::decodeBcdNumber(reinterpret_cast<const uint8_t *>(request.constData()));
}

// A stored Dravel meter with a day of hourly records and a few of every other kind.
std::shared_ptr<SimulatedDevice> storedDravel(uint32_t number)
{
    auto meter = std::make_shared<DravelMeter>(number);
    auto archive = std::make_shared<DravelArchive>(number);
    archive->setRing(protocol::HourlySection, 24, 99);
    archive->setRing(protocol::DailySection, 10, 49);
    archive->setRing(protocol::MonthlySection, 3, 23);
    archive->setRing(protocol::YearlySection, 1, 9);
    archive->setRing(protocol::EventSection, 5, 63);
    meter->setArchive(archive);
    return meter;
}

} // namespace

Us2Collector::Us2Collector(uint32_t number) : SimulatedDevice(number) {}

QString Us2Collector::kind() const
{
    return QStringLiteral("collector");
}

void Us2Collector::setVersion(const QByteArray &text)
{
    QMutexLocker lock(&mutex());
    // Six characters fill bytes 5 to 10 of the version answer; a seventh would run into the model
    // byte at 11.
    version_ = text.left(6);
}

void Us2Collector::setUnits(const QList<uint32_t> &addresses)
{
    QMutexLocker lock(&mutex());
    // The count is sent in one byte, so 255 is the most it can report. The last index is then 254,
    // which keeps selector 255 free for asking the count.
    units_ = addresses.mid(0, 255);
}

QList<uint32_t> Us2Collector::units() const
{
    QMutexLocker lock(&mutex());
    return units_;
}

void Us2Collector::storeMeter(uint32_t meterNumber, const QStringList &files,
                              std::shared_ptr<SimulatedDevice> archive, const QString &folderName)
{
    QMutexLocker lock(&mutex());
    // Without a folder name the number is padded to eight digits, so 1234 is stored in
    // "/DRAVEL/00001234".
    const QString name = folderName.isEmpty()
        ? QStringLiteral("%1").arg(meterNumber, 8, 10, QLatin1Char('0'))
        : folderName;
    const QString folder = MakerFolder + QLatin1Char('/') + name;
    if (!folders_.contains(folder))
        folders_.append(folder);
    for (const QString &file : files)
        files_.append(folder + QLatin1Char('/') + file);
    // The folder is kept with the meter because the meter answers only while that folder exists.
    meters_.insert(meterNumber, {folder, std::move(archive)});
}

void Us2Collector::addFolder(const QString &path)
{
    QMutexLocker lock(&mutex());
    if (!folders_.contains(path))
        folders_.append(path);
}

void Us2Collector::addFile(const QString &path)
{
    QMutexLocker lock(&mutex());
    files_.append(path);
}

QStringList Us2Collector::folders() const
{
    QMutexLocker lock(&mutex());
    // Sorting a copy leaves the stored order alone, which is the order nextEntry walks through.
    QStringList out = folders_;
    out.sort();
    return out;
}

QStringList Us2Collector::files() const
{
    QMutexLocker lock(&mutex());
    QStringList out = files_;
    out.sort();
    return out;
}

bool Us2Collector::flashCleared() const
{
    // flashClears takes the lock, so it is not taken here as well.
    return flashClears() > 0;
}

int Us2Collector::flashClears() const
{
    QMutexLocker lock(&mutex());
    return flashClears_;
}

// Settings are applied one at a time in key order, so those handled before a bad one stay in force
// when this returns false.
bool Us2Collector::configure(const QMap<QString, QString> &settings, QString *error)
{
    // Accepts commas, spaces or both between numbers, so "12, 34" gives 12 and 34, and empty text
    // gives an empty list. The limit is the largest number that fits eight BCD digits in four
    // bytes.
    auto numbers = [](const QString &text, QList<uint32_t> &out) {
        const QStringList parts = QString(text).replace(QLatin1Char(','), QLatin1Char(' '))
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &p : parts) {
            bool ok = false;
            const qulonglong n = p.toULongLong(&ok);
            if (!ok || n > 99999999)
                return false;
            out.append(uint32_t(n));
        }
        return true;
    };
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        QList<uint32_t> list;
        bool ok = true;
        if (it.key() == QLatin1String("version")) {
            // Text that is too long is refused here, while setVersion would silently cut it.
            ok = !it.value().isEmpty() && it.value().size() <= 6;
            if (ok)
                setVersion(it.value().toLatin1());
        } else if (it.key() == QLatin1String("units")) {
            ok = numbers(it.value(), list) && list.size() <= 255;
            if (ok)
                setUnits(list);
        } else if (it.key() == QLatin1String("meters")) {
            ok = numbers(it.value(), list);
            for (uint32_t m : list)
                storeMeter(m, {QStringLiteral("ARHIV.DAT")}, storedDravel(m));
        } else {
            ok = false;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("bad setting \"%1 = %2\" for collector").arg(it.key(), it.value());
            return false;
        }
    }
    return true;
}

// Returns 0 while more bytes are needed, the frame's length once its check bytes match, and -1
// when they do not. Other commands are left to the base class.
int Us2Collector::requestLength(const QByteArray &pending) const
{
    if (pending.size() >= 5 && uint8_t(pending.at(4)) == CollectorCommand) {
        if (pending.size() < protocol::RequestFrameSize)
            return 0;
        // The frame does not state its length, so the last text byte of the short form decides.
        // "ARHIV.DAT" fills bytes 6 to 14, so byte 13 is not zero and the long form is expected. A
        // short frame therefore carries at most seven characters and a zero.
        if (pending.at(ShortTextEnd - 1) == 0)
            return validFrame(pending.left(protocol::RequestFrameSize)) ? protocol::RequestFrameSize : -1;
        if (pending.size() < LongFrame)
            return 0;
        return validFrame(pending.left(LongFrame)) ? LongFrame : -1;
    }
    return SimulatedDevice::requestLength(pending);
}

QByteArray Us2Collector::answer(const QByteArray &request)
{
    if (request.size() < protocol::RequestFrameSize)
        return QByteArray();
    QByteArray stored;
    // Stored meters come first because their requests carry the meter's number, which the address
    // test below is not meant for. An empty stored answer also ends the matter here.
    if (storedMeterAnswers(request, stored))
        return stored;
    if (!addressedToMe(request))
        return QByteArray();
    const uint8_t command = uint8_t(request.at(4));
    switch (command) {
    case protocol::CMD_VERSION:
        return versionAnswer();
    case UnitsCommand:
        return unitsAnswer(uint8_t(request.at(5)));
    case ControlCommand:
        // Both bytes must match before anything is erased; other control requests get no answer.
        if (uint8_t(request.at(5)) == ControlClearFlash && uint8_t(request.at(6)) == ClearFlashArgument) {
            clearFlash();
            return protocol::withCheckBytes(frame(ControlCommand, ShortAnswer));
        }
        return QByteArray();
    case CollectorCommand:
        return fileCommandAnswer(request);
    default:
        return QByteArray();
    }
}

// Own number, the command and zeros, without the check bytes.
QByteArray Us2Collector::frame(uint8_t command, int length) const
{
    // The length counts the two check bytes that withCheckBytes adds later, so the body is two
    // shorter.
    QByteArray body(length - 2, '\0');
    uint8_t bcd[4];
    protocol::encodeBcdNumber(number(), bcd);
    for (int k = 0; k < 4; ++k)
        body[k] = char(bcd[k]);
    body[4] = char(command);
    return body;
}

QByteArray Us2Collector::versionAnswer() const
{
    QByteArray body = frame(protocol::CMD_VERSION, ShortAnswer);
    // Replacing as many bytes as are inserted keeps the frame length unchanged.
    body.replace(VersionTextAt, version_.size(), version_);
    body[ModelAt] = Model;
    return protocol::withCheckBytes(body);
}

// The selector is either 255, for the count, or the index of the first unit wanted. With 8 units,
// selector 6 puts the last two in bytes 5 to 12 and leaves the rest zero; a selector past the end
// gives only zeros.
QByteArray Us2Collector::unitsAnswer(uint8_t selector) const
{
    if (selector == UnitCountSelector) {
        // An empty list is reported with a different command byte, not with a count of zero.
        if (units_.isEmpty())
            return protocol::withCheckBytes(frame(NoUnitsCommand, ShortAnswer));
        QByteArray body = frame(UnitsCommand, ShortAnswer);
        body[5] = char(units_.size());
        return protocol::withCheckBytes(body);
    }
    QByteArray body = frame(UnitsCommand, LongAnswer);
    const int first = selector;
    for (int i = 0; i < UnitsPerAnswer && first + i < units_.size(); ++i) {
        uint8_t bcd[4];
        protocol::encodeBcdNumber(units_.at(first + i), bcd);
        for (int k = 0; k < 4; ++k)
            body[5 + 4 * i + k] = char(bcd[k]);
    }
    return protocol::withCheckBytes(body);
}

QByteArray Us2Collector::fileCommandAnswer(const QByteArray &request)
{
    const int textEnd = request.size() >= LongFrame ? LongTextEnd : ShortTextEnd;
    QByteArray raw = request.mid(TextAt, textEnd - TextAt);
    // The text stops at the first zero, or fills the whole field when there is none.
    const int zero = raw.indexOf('\0');
    if (zero >= 0)
        raw.truncate(zero);
    const QString text = QString::fromLatin1(raw);
    switch (uint8_t(request.at(5))) {
    case ChangeFolder: return changeFolder(text);
    case NextEntry: return nextEntry(text);
    case DeleteFile: return deleteFile(text);
    case DeleteFolder: return deleteFolder(text);
    default: return QByteArray();
    }
}

QString Us2Collector::childPath(const QString &name) const
{
    // The root already ends in a slash, so adding another would give "//name", which matches no
    // stored path.
    return current_ == Root ? Root + name : current_ + QLatin1Char('/') + name;
}

QStringList Us2Collector::childFolders(const QString &folder) const
{
    QStringList out;
    for (const QString &f : folders_) {
        // Only direct children count: for "/" the folder "/DRAVEL" is listed but
        // "/DRAVEL/00001234" is not.
        if (f != Root && parentOf(f) == folder)
            out.append(f.mid(f.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return out;
}

QStringList Us2Collector::childFiles(const QString &folder) const
{
    QStringList out;
    for (const QString &f : files_) {
        if (parentOf(f) == folder)
            out.append(f.mid(f.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return out;
}

// A folder that is not there gets no answer.
QByteArray Us2Collector::changeFolder(const QString &text)
{
    QString target;
    if (text == Root)
        target = Root;
    else if (text == QLatin1String(".."))
        target = parentOf(current_);
    else
        target = childPath(text);
    // A failed change returns before current_ or a running listing is touched.
    if (!folders_.contains(target))
        return QByteArray();
    current_ = target;
    // The listing position belongs to the folder just left, so the next listing must start again.
    listingPattern_.clear();
    return protocol::withCheckBytes(frame(CollectorCommand, LongAnswer));
}

// "." steps through folders and "*" through files, one entry per request; other text asks whether
// a file of that name is in the current folder. With two files, repeated "*" gives the first, the
// second, the end mark, and then the first again.
QByteArray Us2Collector::nextEntry(const QString &text)
{
    if (text != QLatin1String(".") && text != QLatin1String("*")) {
        listingPattern_.clear();
        return childFiles(current_).contains(text) ? entryAnswer(text) : endOfListing();
    }
    if (text != listingPattern_) {
        listingPattern_ = text;
        listingPosition_ = 0;
    }
    // The list is built anew on each call, so listingPosition_ is an index into the folder's
    // present contents.
    const QStringList entries = text == QLatin1String(".") ? childFolders(current_) : childFiles(current_);
    if (listingPosition_ >= entries.size()) {
        listingPattern_.clear();
        return endOfListing();
    }
    return entryAnswer(entries.at(listingPosition_++));
}

QByteArray Us2Collector::entryAnswer(const QString &name) const
{
    QByteArray body = frame(CollectorCommand, LongAnswer);
    // Padding or cutting to exactly NameLength keeps the frame length fixed.
    const QByteArray padded = name.toLatin1().leftJustified(NameLength, ' ', true);
    body.replace(NameAt, NameLength, padded);
    return protocol::withCheckBytes(body);
}

QByteArray Us2Collector::endOfListing() const
{
    QByteArray body = frame(CollectorCommand, LongAnswer);
    // These two bytes mark the end; entryAnswer leaves both at zero.
    body[5] = char(0xFF);
    body[6] = char(0xFF);
    return protocol::withCheckBytes(body);
}

QByteArray Us2Collector::deleteFile(const QString &name)
{
    const QString path = childPath(name);
    if (!files_.removeOne(path))
        return QByteArray();
    return protocol::withCheckBytes(frame(CollectorCommand, ShortAnswer));
}

// Only an empty folder can be deleted.
QByteArray Us2Collector::deleteFolder(const QString &name)
{
    const QString path = childPath(name);
    if (!folders_.contains(path) || !childFiles(path).isEmpty() || !childFolders(path).isEmpty())
        return QByteArray();
    // The entry in meters_ stays, but a meter stored in this folder stops answering because
    // storedMeterAnswers looks the folder up.
    folders_.removeOne(path);
    return protocol::withCheckBytes(frame(CollectorCommand, ShortAnswer));
}

// Everything but the root and the maker's folder goes.
void Us2Collector::clearFlash()
{
    ++flashClears_;
    folders_ = {Root, MakerFolder};
    files_.clear();
    meters_.clear();
    // The current folder may just have been removed, so browsing restarts at the root. Units and
    // version are kept.
    current_ = Root;
    listingPattern_.clear();
}

// Returns true when the number belongs to a stored meter whose folder still exists, even if that
// meter gives no reply. The empty result then keeps answer from treating the request as its own.
bool Us2Collector::storedMeterAnswers(const QByteArray &request, QByteArray &out)
{
    const auto it = meters_.constFind(numberOf(request));
    if (it == meters_.constEnd() || !it->archive || !folders_.contains(it->folder))
        return false;
    // The meter's own device makes the answer; faults belong to the collector.
    const std::optional<Reply> reply = it->archive->respond(request);
    out = reply ? reply->bytes() : QByteArray();
    return true;
}

} // namespace sim
