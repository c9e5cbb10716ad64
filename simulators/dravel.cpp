/*
 * Simulates a heat meter on a serial line: it keeps settings, four heat systems and a table of
 * blocks in memory and builds reply frames from them. A request reaches answer(), which has
 * requestName() turn it into a text name; that name is logged, checked against the list of
 * requests to ignore, and later picks the reply layout. The version reply comes first, then an
 * optional front panel, an optional archive, the current data and at last answerOther(). Settings
 * arrive through the setters or as text through configure(), which uses the parsers at the top.
 * The public accessors of stored state lock the mutex, while answer() and its helpers read the
 * same fields without locking.
 */
#include "simulators/dravel.h"

#include "simulators/dravelarchive.h"
#include "simulators/dravelpanel.h"

#include "protocol/requestframe.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace sim {

namespace {

// The text field starts at byte 5 and holds at most six characters, so it ends at byte 10, just
// before the model letter at 11. Raising the maximum would let the text run into the model letter.
constexpr int VersionTextAt = 5;
constexpr int VersionTextMax = 6;
constexpr int ModelAt = 11;
// The model letter whose dumps are an SA-94's, with its own way of keeping times.
constexpr char Sa94Model = 'A';

// Selectors of the integrator requests, in the order DravelHeatSystem keeps them.
constexpr std::array<int, 7> IntegratorSelectors = {0, 1, 2, 3, 4, 5, 21};
// These three values are compared with byte 7 of a block read whose byte 5 is 0, the same byte
// that carries the integrator selectors. A new selector must therefore differ from those in the
// table above.
constexpr int StateFlagsSelector = 50;
constexpr int InstantSelector = 60;
constexpr int IbFlagsSelector = 70;

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 0x34, 0x12. The caller
// must provide two writable bytes.
void putU16(char *p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// Low byte first as in putU16, four bytes long. Shifting instead of copying memory keeps the
// result independent of the host and of the alignment of p.
void putU32(char *p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = char((v >> (8 * k)) & 0xFF);
}

// Turns a selector into an index of DravelHeatSystem::integrators. Selectors 0 to 5 map to
// themselves, 21 maps to slot 6, and a value outside the table, such as 7, gives -1, which must
// not be used as an index.
int integratorSlot(int selector)
{
    for (size_t j = 0; j < IntegratorSelectors.size(); ++j) {
        if (IntegratorSelectors[j] == selector)
            return int(j);
    }
    return -1;
}

// --- Scenario values --------------------------------------------------------------------

QStringList tokens(const QString &value)
{
    // A run of blanks, commas and semicolons counts as one separator, and empty pieces are
    // dropped. "1, 2;;3" gives three tokens, and a blank value gives an empty list.
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    return value.split(separators, Qt::SkipEmptyParts);
}

// Accepts decimal, or hexadecimal after "0x", within min and max inclusive. A sign is understood
// only in decimal, so "-16" parses but "-0x10" fails. The output is assigned even when the result
// is false, so callers parse into a local variable first.
bool parseInteger(const QString &text, qint64 min, qint64 max, qint64 &out)
{
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = qint64(text.mid(2).toULongLong(&ok, 16));
    else
        out = text.toLongLong(&ok);
    return ok && out >= min && out <= max;
}

bool parseByte(const QString &text, uint8_t &out)
{
    qint64 v = 0;
    if (!parseInteger(text, 0, 255, v))
        return false;
    out = uint8_t(v);
    return true;
}

// A float as raw bits: a number, "inf", "-inf", "nan", or the bits as 0xXXXXXXXX.
bool parseFloatBits(const QString &text, uint32_t &out)
{
    const QString t = text.toLower();
    if (t == QLatin1String("inf") || t == QLatin1String("+inf")) {
        out = floatBits(std::numeric_limits<float>::infinity());
    } else if (t == QLatin1String("-inf")) {
        out = floatBits(-std::numeric_limits<float>::infinity());
    } else if (t == QLatin1String("nan")) {
        // NaN has many bit patterns, so one fixed pattern is used here and the bytes sent are the
        // same on each platform.
        out = 0xFFFFFFFFu;
    } else if (t.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        // The digits are taken as the bit pattern, not as a numeric value: "0x41200000" means
        // 10.0, while "10" reaches the same bits through toFloat. More than 32 bits of value makes
        // the conversion fail.
        out = t.mid(2).toUInt(&ok, 16);
        return ok;
    } else {
        bool ok = false;
        const float v = t.toFloat(&ok);
        if (!ok)
            return false;
        out = floatBits(v);
    }
    return true;
}

bool parseFloat(const QString &text, float &out)
{
    uint32_t bits = 0;
    if (!parseFloatBits(text, bits))
        return false;
    // Going through the bits gives this parser the same spellings as parseFloatBits, including
    // "inf", "nan" and the hexadecimal form.
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

template <size_t N>
bool parseBytes(const QString &value, std::array<uint8_t, N> &out)
{
    // The number of tokens must equal the array size exactly. Elements are stored as they are
    // parsed, so when a later token is bad the ones before it have already been replaced.
    const QStringList t = tokens(value);
    if (t.size() != int(N))
        return false;
    for (size_t k = 0; k < N; ++k) {
        if (!parseByte(t.at(int(k)), out[k]))
            return false;
    }
    return true;
}

bool parseInt16(const QString &text, int16_t &out)
{
    qint64 v = 0;
    if (!parseInteger(text, -32768, 32767, v))
        return false;
    out = int16_t(v);
    return true;
}

// "Gmin Gmax Gdn Gdv tmin tmax tdn tdv Pmin Pmax Pdn Pdv"
bool parseLimitGroup(const QString &value, DravelLimitGroup &out)
{
    const QStringList t = tokens(value);
    if (t.size() != 12)
        return false;
    // Each pass reads one column of three rows of four: token k is a flow limit, 4 + k a
    // temperature and 8 + k a pressure. For k = 1 these are tokens 1, 5 and 9, that is Gmax, tmax
    // and Pmax.
    for (int k = 0; k < 4; ++k) {
        if (!parseFloat(t.at(k), out.G[size_t(k)]) || !parseInt16(t.at(4 + k), out.t[size_t(k)])
            || !parseByte(t.at(8 + k), out.P[size_t(k)]))
            return false;
    }
    return true;
}

// Seven integrators, each one float or the two floats joined by ':'.
bool parseIntegrators(const QString &value, std::array<std::array<uint32_t, 2>, 7> &out)
{
    const QStringList t = tokens(value);
    if (t.size() != int(out.size()))
        return false;
    for (size_t j = 0; j < out.size(); ++j) {
        const QStringList parts = t.at(int(j)).split(QLatin1Char(':'));
        if (parts.size() > 2 || !parseFloatBits(parts.at(0), out[j][0]))
            return false;
        // A missing second float becomes zero bits, which is 0.0, so the sum of the pair equals
        // the single value given. "12.5:0.25" stands for a total of 12.75 and "12.5" for 12.5.
        out[j][1] = 0;
        if (parts.size() == 2 && !parseFloatBits(parts.at(1), out[j][1]))
            return false;
    }
    return true;
}

// "dd.mm.yy"
bool parseShortDate(const QString &value, uint8_t &day, uint8_t &month, uint8_t &year)
{
    const QStringList parts = value.split(QLatin1Char('.'));
    qint64 d = 0, m = 0, y = 0;
    // Each part only has to fit a byte; the calendar is not checked, so "0.0.0" and "99.99.99" are
    // both accepted. All three are parsed before the first is stored, so a failure leaves the
    // outputs as they were.
    if (parts.size() != 3 || !parseInteger(parts.at(0), 0, 255, d) || !parseInteger(parts.at(1), 0, 255, m)
        || !parseInteger(parts.at(2), 0, 255, y))
        return false;
    day = uint8_t(d);
    month = uint8_t(m);
    year = uint8_t(y);
    return true;
}

} // namespace

uint32_t floatBits(float value)
{
    uint32_t bits;
    // Copying the bytes is the defined way to look at a float's representation; reading it through
    // a cast pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

namespace {

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

DravelMeter::DravelMeter(uint32_t number) : SimulatedDevice(number) {}

// The panel shows heat system 0 as the current-data answers give it: the heat
// integrator (its two floats summed), t1, t2 and the first flow's lower limit.
DravelPanelValues DravelMeter::panelValues() const
{
    const DravelHeatSystem &s = systems_[0];
    DravelPanelValues v;
    // Both floats are widened before the addition, so a small second part isn't rounded away.
    // 16777216 + 1 stays 16777216 in float arithmetic but gives 16777217 here.
    v.q = double(bitsFloat(s.integrators[0][0])) + double(bitsFloat(s.integrators[0][1]));
    v.t1 = bitsFloat(s.instant[4]);
    v.t2 = bitsFloat(s.instant[5]);
    v.g1min = s.limits[0].G[0];
    return v;
}

QString DravelMeter::kind() const
{
    return QStringLiteral("dravel");
}

void DravelMeter::setVersion(const QByteArray &text)
{
    QMutexLocker lock(&mutex());
    // Longer text is cut to six bytes here, since versionAnswer() copies the whole stored string
    // into the frame without checking its length.
    version_ = text.left(VersionTextMax);
}

QByteArray DravelMeter::version() const
{
    QMutexLocker lock(&mutex());
    return version_;
}

void DravelMeter::setModel(char letter)
{
    QMutexLocker lock(&mutex());
    model_ = letter;
    // The archive keeps its own copy of this choice, so it has to be told when the letter changes.
    // setArchive() does the same for a newly attached archive, which lets the two setters be
    // called in either order.
    if (archive_)
        archive_->setIntervalTimes(model_ == Sa94Model);
}

char DravelMeter::model() const
{
    QMutexLocker lock(&mutex());
    return model_;
}

void DravelMeter::setFlashDate(int day, int month, int year)
{
    QMutexLocker lock(&mutex());
    flashDay_ = uint8_t(day);
    flashMonth_ = uint8_t(month);
    flashYear_ = uint8_t(year);
}

std::array<uint8_t, 3> DravelMeter::flashDate() const
{
    QMutexLocker lock(&mutex());
    return {flashDay_, flashMonth_, flashYear_};
}

void DravelMeter::setArchive(std::shared_ptr<DravelArchive> archive)
{
    QMutexLocker lock(&mutex());
    archive_ = std::move(archive);
    if (archive_)
        archive_->setIntervalTimes(model_ == Sa94Model);
}

void DravelMeter::setFrontPanel(std::shared_ptr<DravelFrontPanel> panel)
{
    QMutexLocker lock(&mutex());
    panel_ = std::move(panel);
}

std::shared_ptr<DravelFrontPanel> DravelMeter::frontPanel() const
{
    QMutexLocker lock(&mutex());
    return panel_;
}

std::shared_ptr<DravelArchive> DravelMeter::archive() const
{
    QMutexLocker lock(&mutex());
    return archive_;
}

void DravelMeter::setHeatSystem(int c, const DravelHeatSystem &data)
{
    QMutexLocker lock(&mutex());
    // An index outside 0 to HeatSystemCount - 1 is ignored without a report; heatSystem() answers
    // such an index with a default-constructed value.
    if (c >= 0 && c < HeatSystemCount)
        systems_[size_t(c)] = data;
}

DravelHeatSystem DravelMeter::heatSystem(int c) const
{
    QMutexLocker lock(&mutex());
    return c >= 0 && c < HeatSystemCount ? systems_[size_t(c)] : DravelHeatSystem();
}

void DravelMeter::setBlock(int k, const DravelBlock &block)
{
    QMutexLocker lock(&mutex());
    if (k >= 0 && k < BlockCount)
        blocks_[size_t(k)] = block;
}

DravelBlock DravelMeter::block(int k) const
{
    QMutexLocker lock(&mutex());
    return k >= 0 && k < BlockCount ? blocks_[size_t(k)] : DravelBlock();
}

void DravelMeter::setRvlList(const QList<uint32_t> &addresses)
{
    QMutexLocker lock(&mutex());
    rvl_ = addresses;
}

void DravelMeter::setInputs(uint8_t state)
{
    QMutexLocker lock(&mutex());
    inputs_ = state;
}

void DravelMeter::setUnanswered(const QStringList &names)
{
    QMutexLocker lock(&mutex());
    unanswered_ = names;
}

QStringList DravelMeter::requestLog() const
{
    QMutexLocker lock(&mutex());
    return requestLog_;
}

void DravelMeter::clearRequestLog()
{
    QMutexLocker lock(&mutex());
    requestLog_.clear();
}

// Builds the name from the command in byte 4 and the selectors in bytes 5 to 7. The same text is
// used in the log, in the "unanswered" setting and in currentDataAnswer(), so renaming a request
// here means changing the matching tests there.
QString DravelMeter::requestName(const QByteArray &request)
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    auto n = [](int v) { return QString::number(v); };
    if (request.size() >= protocol::RequestFrameSize) {
        switch (b[4]) {
        case protocol::CMD_VERSION:
            return QStringLiteral("version");
        case protocol::CMD_FLASH_STATUS:
            return QStringLiteral("flash");
        case protocol::CMD_RVL_LIST:
            return QStringLiteral("rvl");
        case protocol::CMD_CONTROL:
            if (b[5] == 4)
                return QStringLiteral("mode/") + n(b[6]);
            if (b[5] == 17)
                return QStringLiteral("speed/") + n(b[6]);
            if (b[5] == 1)
                return QStringLiteral("key/") + n(b[6]);
            if (b[5] == 10)
                return QStringLiteral("display");
            if (b[5] == 0 || b[5] == 2)
                return QStringLiteral("line/") + n(b[5]);
            if (b[5] == 13)
                return QStringLiteral("restart");
            break;
        case protocol::CMD_READ_BLOCK:
            switch (b[5]) {
            case 0:
                if (b[7] == StateFlagsSelector)
                    return QStringLiteral("flags/") + n(b[6]);
                if (b[7] == InstantSelector)
                    return QStringLiteral("values/") + n(b[6]);
                if (b[7] == IbFlagsSelector)
                    return QStringLiteral("ibflags/") + n(b[6]);
                // Only selectors found in the table get an "integrator/" name. currentDataAnswer()
                // relies on this when it uses the slot as an index without another check.
                if (integratorSlot(b[7]) >= 0)
                    return QStringLiteral("integrator/%1/%2").arg(b[6]).arg(b[7]);
                break;
            case 1:
                return QStringLiteral("address/") + n(b[6]);
            case 10:
                return QStringLiteral("formula/") + n(b[6]);
            case 11:
                return QStringLiteral("sources/") + n(b[6]);
            case 20:
                return QStringLiteral("limits/%1/%2").arg(b[6]).arg(b[7]);
            case 21:
                return QStringLiteral("t4limits/") + n(b[6]);
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    // Requests not recognised above, and those too short for a full frame, are named by up to six
    // bytes from byte 4 on, in decimal. This still gives them a distinct name for the log and for
    // the list of ignored requests.
    QStringList bytes;
    for (int k = 4; k < 10 && k < request.size(); ++k)
        bytes << n(b[k]);
    return QStringLiteral("cmd/") + bytes.join(QLatin1Char('/'));
}

bool DravelMeter::configure(const QMap<QString, QString> &settings, QString *error)
{
    // Stops at the first bad setting; those handled before it stay in force. QMap iterates in key
    // order, so "archive." keys come before "block.", "model" and "ts" keys, whatever order the
    // scenario listed them in.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        QString why;
        if (!configureOne(it.key(), it.value(), &why)) {
            if (error)
                *error = QStringLiteral("bad setting \"%1 = %2\" for dravel%3")
                             .arg(it.key(), it.value(), why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            return false;
        }
    }
    // Done once after the loop because the block and heat system keys sort after the archive keys;
    // building the block earlier would give the archive values that later settings replace.
    // configureOne() has released the lock by now, so it is taken again here.
    QMutexLocker lock(&mutex());
    if (archive_ && archive_->hasSeason())
        archive_->setConfiguration(configurationBlockLocked());
    return true;
}

QByteArray DravelMeter::configurationBlock() const
{
    QMutexLocker lock(&mutex());
    return configurationBlockLocked();
}

// Expects the caller to hold the mutex. Unused bytes stay zero because the block starts
// zero-filled.
QByteArray DravelMeter::configurationBlockLocked() const
{
    constexpr int Slots = 8;
    QByteArray block(ConfigurationBlockSize, '\0');
    char *p = block.data();
    int count = 0, mask = 0;
    for (int i = 0; i < Slots; ++i) {
        if (blocks_[size_t(i)].address == 0)
            continue;
        // The count is the highest used slot plus one, not the number of used slots; the mask
        // shows the gaps. With addresses only in slots 0 and 2 the count is 3 and the mask is 5,
        // and the four address bytes of slot 1 stay zero.
        count = i + 1;
        mask |= 1 << i;
        putU32(p + 32 + 4 * i, uint32_t(blocks_[size_t(i)].address));
    }
    p[16] = char(count);
    p[17] = char(mask);
    for (int s = 0; s < HeatSystemCount; ++s) {
        const DravelHeatSystem &ts = systems_[size_t(s)];
        // A source byte: the block in its low four bits, the block's channel above.
        auto head = [&ts](int index) { return ts.sources[size_t(index)] & 7; };
        auto channel = [&ts](int index) { return ts.sources[size_t(index)] >> 4; };
        uint32_t flows = 0, pressures = 0, temperatures = 0;
        // Sources 0 to 2 take five bits each, but only the block number is stored. Block numbers
        // 0, 1 and 2 give 0 + 32 + 2048 = 2080.
        for (int c = 0; c < 3; ++c)
            flows |= uint32_t(head(c)) << (5 * c);
        // Sources 7 to 9 take four bits each: three for the block and one for the low bit of the
        // channel. Source byte 0x12 is block 2, channel 1, and packs to 2 + 8 = 10.
        for (int c = 0; c < 3; ++c)
            pressures |= uint32_t(head(7 + c) | (channel(7 + c) & 1) << 3) << (4 * c);
        // Sources 3 to 6 take five bits each, with two bits of channel above the block. Source
        // byte 0x23 is block 3, channel 2, and packs to 3 + 16 = 19. Four such fields need 20
        // bits, hence the 32-bit write below.
        for (int c = 0; c < 4; ++c)
            temperatures |= uint32_t(head(3 + c) | (channel(3 + c) & 3) << 3) << (5 * c);
        // A record is 9 bytes long: one for the scheme, two for flows, two for pressures and four
        // for temperatures. System 1 therefore starts at byte 169, and a wider field would need a
        // larger step.
        char *system = p + 160 + 9 * s;
        system[0] = char(ts.schemeCode);
        putU16(system + 1, uint16_t(flows));
        putU16(system + 3, uint16_t(pressures));
        putU32(system + 5, temperatures);
    }
    return block;
}

// Applies one setting and returns false if the key or value is refused. The reason goes to why,
// which must not be null; it stays empty when the value is simply malformed, and configure() then
// reports only the key and value.
bool DravelMeter::configureOne(const QString &key, const QString &value, QString *why)
{
    const QByteArray latin = value.toLatin1();
    if (key == QLatin1String("version")) {
        if (latin.isEmpty() || latin.size() > VersionTextMax)
            return false;
        // setVersion() and setModel() lock the mutex themselves, so these two keys are handled
        // before this function takes the lock. Unlike the setter, a setting with text that is too
        // long is refused, not cut.
        setVersion(latin);
        return true;
    }
    if (key == QLatin1String("model")) {
        if (latin.size() != 1)
            return false;
        setModel(latin.at(0));
        return true;
    }
    if (key == QLatin1String("panel") || key == QLatin1String("panel.linebyline")) {
        const bool on = value == QLatin1String("yes") || value == QLatin1String("1");
        if (!on && value != QLatin1String("no") && value != QLatin1String("0"))
            return false;
        QMutexLocker lock(&mutex());
        // Switching on either key creates the panel if there is none, while "panel.linebyline =
        // no" creates nothing. Since "panel" sorts before "panel.linebyline", its reset of the
        // line mode is followed by the more specific key when both are given.
        if (on && !panel_)
            panel_ = std::make_shared<DravelFrontPanel>();
        if (key == QLatin1String("panel") && !on)
            panel_.reset();
        else if (panel_)
            panel_->setLineByLine(key == QLatin1String("panel.linebyline") && on);
        return true;
    }
    if (key.startsWith(QLatin1String("archive."))) {
        QMutexLocker lock(&mutex());
        // The first archive key creates the archive. It gets the current model's way of keeping
        // times at once; if a "model" setting follows, setModel() updates it.
        if (!archive_) {
            archive_ = std::make_shared<DravelArchive>(number());
            archive_->setIntervalTimes(model_ == Sa94Model);
        }
        bool known = false;
        // The prefix "archive." is eight characters long, so the archive sees only the rest of the
        // key. The known flag separates a key it doesn't have from a bad value for one it has.
        const bool ok = archive_->configure(key.mid(8), value, &known, why);
        if (!known)
            *why = QStringLiteral("unknown key");
        return ok;
    }
    // From here on the members are written directly, so the lock is held to the end of the
    // function. Calling one of the locking setters below this point would try to lock the mutex a
    // second time.
    QMutexLocker lock(&mutex());
    if (key == QLatin1String("flash"))
        return parseShortDate(value, flashDay_, flashMonth_, flashYear_);
    if (key == QLatin1String("inputs"))
        return parseByte(value, inputs_);
    if (key == QLatin1String("unanswered")) {
        unanswered_ = tokens(value);
        return true;
    }
    if (key == QLatin1String("rvl")) {
        QList<uint32_t> list;
        for (const QString &t : tokens(value)) {
            qint64 v = 0;
            if (!parseInteger(t, 0, 0xFFFFFFFFll, v))
                return false;
            list << uint32_t(v);
        }
        if (list.size() > 255)
            return false;
        rvl_ = list;
        return true;
    }
    static const QRegularExpression blockKey(QStringLiteral("^block\\.(\\d+)$"));
    if (const auto m = blockKey.match(key); m.hasMatch()) {
        const int k = m.captured(1).toInt();
        const QStringList t = tokens(value);
        qint64 address = 0, flags = 0;
        uint8_t dn = 0;
        if (k >= BlockCount) {
            *why = QStringLiteral("blocks are 0 ... 15");
            return false;
        }
        if (t.size() != 3 || !parseInteger(t.at(0), INT32_MIN, INT32_MAX, address) || !parseByte(t.at(1), dn)
            || !parseInteger(t.at(2), 0, 0xFFFFFFFFll, flags))
            return false;
        // The address is signed and may be given as a negative number. Zero marks the slot as
        // unused for configurationBlockLocked().
        blocks_[size_t(k)] = {int32_t(address), dn, uint32_t(flags)};
        return true;
    }
    // Splits a key into the system number and the field: "ts2.limits1" gives system 2 and
    // "limits1". Field names are matched in lower case only.
    static const QRegularExpression systemKey(QStringLiteral("^ts(\\d+)\\.([a-z0-9]+)$"));
    const auto m = systemKey.match(key);
    if (!m.hasMatch()) {
        *why = QStringLiteral("unknown key");
        return false;
    }
    const int c = m.captured(1).toInt();
    if (c >= HeatSystemCount) {
        *why = QStringLiteral("heat systems are ts0 ... ts3");
        return false;
    }
    DravelHeatSystem &s = systems_[size_t(c)];
    const QString field = m.captured(2);
    if (field == QLatin1String("flags"))
        return parseBytes(value, s.stateFlags);
    if (field == QLatin1String("sources"))
        return parseBytes(value, s.sources);
    if (field == QLatin1String("scheme"))
        return parseByte(value, s.schemeCode);
    if (field == QLatin1String("values")) {
        const QStringList t = tokens(value);
        if (t.size() != int(s.instant.size()))
            return false;
        for (size_t k = 0; k < s.instant.size(); ++k) {
            if (!parseFloatBits(t.at(int(k)), s.instant[k]))
                return false;
        }
        return true;
    }
    if (field == QLatin1String("t4limits")) {
        const QStringList t = tokens(value);
        return t.size() == 2 && parseInt16(t.at(0), s.t4Min) && parseInt16(t.at(1), s.t4Dn);
    }
    if (field == QLatin1String("integrators"))
        return parseIntegrators(value, s.integrators);
    if (field.startsWith(QLatin1String("limits")) && field.size() == 7) {
        // Groups are numbered from 1 in settings and from 0 in storage and in requests, so
        // "limits1" is what a "limits/<system>/0" request reads. A last character that isn't a
        // digit gives -1 - 1 = -2 and is refused by the range check.
        const int g = field.at(6).digitValue() - 1;
        if (g < 0 || g > 2) {
            *why = QStringLiteral("limit groups are limits1 ... limits3");
            return false;
        }
        return parseLimitGroup(value, s.limits[size_t(g)]);
    }
    *why = QStringLiteral("unknown key");
    return false;
}

// Builds the common shape of the replies: own number in bytes 0 to 3, command in byte 4, the rest
// zero until fill writes to it. The length counts the two check bytes, so fill may write only
// below offset length - 2. Check bytes are added last because they must cover what fill wrote.
QByteArray DravelMeter::frame(uint8_t command, int length, const std::function<void(char *)> &fill) const
{
    QByteArray body(length - 2, '\0');
    uint8_t number[4];
    protocol::encodeBcdNumber(this->number(), number);
    for (int k = 0; k < 4; ++k)
        body[k] = char(number[k]);
    body[4] = char(command);
    if (fill)
        fill(body.data());
    return protocol::withCheckBytes(body);
}

QByteArray DravelMeter::answer(const QByteArray &request)
{
    if (request.size() != protocol::RequestFrameSize || !addressedToMe(request))
        return QByteArray();
    const QString name = requestName(request);
    // Logged before the check for ignored requests, so the log also shows those left without a
    // reply. Frames of the wrong size or for another number have already been dropped and don't
    // appear.
    requestLog_.append(name);
    if (unanswered_.contains(name))
        return QByteArray();
    if (quint8(request.at(4)) == protocol::CMD_VERSION)
        return versionAnswer();
    if (panel_) {
        // The panel gets the present values before each request it is offered, so a change made by
        // setHeatSystem() shows up in the next reply. If it declines the request, the archive and
        // the current data get their turn.
        panel_->showValues(panelValues());
        int length = 0;
        uint8_t command = 0;
        QByteArray payload;
        if (panel_->answer(request, length, command, payload))
            return frame(command, length, [&](char *p) {
                // The payload starts right after the command byte, so it may hold at most length -
                // 7 bytes: five go to the header and two to the check bytes.
                std::memcpy(p + 5, payload.constData(), size_t(payload.size()));
            });
    }
    if (archive_) {
        const QByteArray archived = archive_->answer(request, number());
        if (!archived.isEmpty())
            return archived;
    }
    // An empty array means "not mine" at each stage, which is what passes the request on. A
    // subclass hook in answerOther() sees only requests that the stages above left unanswered.
    const QByteArray current = currentDataAnswer(request, name);
    return current.isEmpty() ? answerOther(request) : current;
}

QByteArray DravelMeter::answerOther(const QByteArray &)
{
    return QByteArray();
}

// The answers of the current-data set; empty for any other frame.
QByteArray DravelMeter::currentDataAnswer(const QByteArray &request, const QString &name) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    const uint8_t command = b[4];
    const int c = b[6];
    const bool systemOk = c < HeatSystemCount;
    // Both references need a valid index even when byte 6 is out of range, so a stand-by entry is
    // bound here. The systemOk and blockOk checks below return before such an entry could be sent.
    const DravelHeatSystem &s = systems_[size_t(systemOk ? c : 0)];
    const DravelBlock &block = blocks_[size_t(b[6] % BlockCount)];
    const bool blockOk = b[6] < BlockCount;

    if (name == QLatin1String("flash")) {
        return frame(command, protocol::DravelShortAnswer, [&](char *p) {
            p[7] = char(flashDay_);
            p[8] = char(flashMonth_);
            p[9] = char(flashYear_);
        });
    }
    if (name.startsWith(QLatin1String("mode/")) || name.startsWith(QLatin1String("speed/"))) {
        // The inputs answer carries the input state in byte 8; the others only confirm.
        return frame(command, protocol::DravelShortAnswer, [&](char *p) { p[8] = char(inputs_); });
    }
    if (name == QLatin1String("rvl")) {
        return frame(command, protocol::DravelMediumAnswer, [&](char *p) {
            p[5] = char(rvl_.size());
            for (int k = 0; k < rvl_.size() && k < RvlCapacity; ++k)
                putU32(p + 6 + 4 * k, rvl_.at(k));
        });
    }
    if (command != protocol::CMD_READ_BLOCK)
        return QByteArray();
    // These two requests carry a block number in byte 6, which may go up to BlockCount - 1. They
    // must be handled before the systemOk check, which would reject block 4 and above.
    if (name.startsWith(QLatin1String("ibflags/")) || name.startsWith(QLatin1String("address/"))) {
        if (!blockOk)
            return QByteArray();
        if (name.startsWith(QLatin1String("ibflags/")))
            return frame(command, protocol::DravelLongAnswer, [&](char *p) { putU32(p + 32, block.flags); });
        return frame(command, protocol::DravelMediumAnswer, [&](char *p) {
            putU32(p + 7, uint32_t(block.address));
            p[15] = char(block.dn);
        });
    }
    if (!systemOk)
        return QByteArray();
    if (name.startsWith(QLatin1String("flags/"))) {
        return frame(command, protocol::DravelShortAnswer, [&](char *p) {
            for (size_t k = 0; k < s.stateFlags.size(); ++k)
                p[8 + k] = char(s.stateFlags[k]);
        });
    }
    if (name.startsWith(QLatin1String("values/"))) {
        return frame(command, protocol::DravelLongAnswer, [&](char *p) {
            // Values are sent as their raw bits, four bytes apart from byte 8, so infinities and
            // NaN pass unchanged. Index 4, which the panel shows as t1, lands at byte 24.
            for (size_t k = 0; k < s.instant.size(); ++k)
                putU32(p + 8 + 4 * k, s.instant[k]);
        });
    }
    if (name.startsWith(QLatin1String("formula/")))
        return frame(command, protocol::DravelShortAnswer, [&](char *p) {
            p[7] = char(s.schemeCode);
            // The codes of all four heat systems follow (read by the archive reader).
            for (int k = 0; k < HeatSystemCount; ++k)
                p[8 + k] = char(systems_[size_t(k)].schemeCode);
        });
    if (name.startsWith(QLatin1String("sources/"))) {
        return frame(command, protocol::DravelMediumAnswer, [&](char *p) {
            for (size_t k = 0; k < s.sources.size(); ++k)
                p[7 + k] = char(s.sources[k]);
        });
    }
    if (name.startsWith(QLatin1String("limits/"))) {
        const int g = b[7];
        if (g > 2)
            return QByteArray();
        const DravelLimitGroup &l = s.limits[size_t(g)];
        return frame(command, protocol::DravelLongAnswer, [&](char *p) {
            // Three rows lie one after another: flows as floats in bytes 8 to 23, temperatures as
            // 16-bit values in 24 to 31, pressures as single bytes in 32 to 35. The unsigned cast
            // keeps the sign in two's complement, so -5 goes out as 0xFB, 0xFF.
            for (int k = 0; k < 4; ++k) {
                putU32(p + 8 + 4 * k, floatBits(l.G[size_t(k)]));
                putU16(p + 24 + 2 * k, uint16_t(l.t[size_t(k)]));
                p[32 + k] = char(l.P[size_t(k)]);
            }
        });
    }
    if (name.startsWith(QLatin1String("t4limits/"))) {
        return frame(command, protocol::DravelMediumAnswer, [&](char *p) {
            putU16(p + 7, uint16_t(s.t4Min));
            putU16(p + 9, uint16_t(s.t4Dn));
        });
    }
    if (name.startsWith(QLatin1String("integrator/"))) {
        // The slot can't be -1 here, because requestName() gives the "integrator/" name only to
        // selectors it found in the table.
        const auto &pair = s.integrators[size_t(integratorSlot(b[7]))];
        return frame(command, protocol::DravelMediumAnswer, [&](char *p) {
            putU32(p + 8, pair[0]);
            putU32(p + 12, pair[1]);
        });
    }
    return QByteArray();
}

// 0-3 own number, 4 command, 5-10 version text, 11 model letter, 12-13 zero, check bytes.
QByteArray DravelMeter::versionAnswer() const
{
    return frame(protocol::CMD_VERSION, protocol::DravelShortAnswer, [&](char *p) {
        // Shorter text leaves zero bytes up to the model letter, since frame() starts from a
        // zero-filled body.
        std::memcpy(p + VersionTextAt, version_.constData(), size_t(version_.size()));
        p[ModelAt] = model_;
    });
}

} // namespace sim
