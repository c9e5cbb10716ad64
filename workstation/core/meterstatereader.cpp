/*
 * Reads the heat systems with their detail rows from the database, sorts them into object-list
 * order and turns them into state records. One long SELECT supplies the data: columns() fixes the
 * column order and readRow consumes the values by position, so the two must change together.
 * FillMeterStates then copies row i into record i, calculates its alarm mask and lets
 * SetMeterStatus derive the state. Reading and filling are separate steps, so the caller can size
 * the record set between them.
 */
#include "workstation/core/meterstatereader.h"

#include "database/errortext.h"
#include "workstation/core/objectlistorder.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace ws {

namespace {

const QString kImpulseKind = QStringLiteral("\u0438");   // "и"

// Double quotes keep the case of a column name and allow spaces in it, as in "Тип прибора".
QString q(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// For alias s, prefix G, range 1 to 4 and suffix min this gives s."G1min" up to s."G4min".
QStringList numbered(const QString &alias, const QString &prefix, int first, int last,
                     const QString &suffix = QString())
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << alias + QLatin1Char('.') + q(prefix + QString::number(i) + suffix);
    return out;
}

// The order here is the contract with readRow. A column added, removed or moved in one place only
// shifts every later value into the wrong field. The one-letter aliases must match those in
// rowsStatement.
QStringList columns()
{
    QStringList c;
    for (const char *f : {"Код_сч", "Улица", "Дом", "Комментарий", "Number", "Nk", "Telephon",
                          "отключен", "Координата X", "Координата Y", "Type", "ТСистема",
                          "Абонент", "Группа", "ComPort", "IPadr", "TcpPort", "ZUNETadr", "Modem"})
        c << QStringLiteral("o.") + q(QString::fromUtf8(f));
    c << QStringLiteral("d.") + q(QStringLiteral("Тип прибора"))
      << QStringLiteral("y.") + q(QStringLiteral("Кодсистемы"));
    for (const char *f : {"код_сч", "сбои_обмена", "ошибки", "ErrorIB", "W", "Wmin", "Wmax", "Q"})
        c << QStringLiteral("s.") + q(QString::fromUtf8(f));
    // Each letter gives five runs of four: values, min, max, dn, dv. readChannelGroup expects
    // exactly this sequence.
    for (const QString &ch : {QStringLiteral("G"), QStringLiteral("t"), QStringLiteral("P")}) {
        c << numbered(QStringLiteral("s"), ch, 1, 4);
        for (const QString &suffix : {QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("dn"),
                                      QStringLiteral("dv")})
            c << numbered(QStringLiteral("s"), ch, 1, 4, suffix);
    }
    c << numbered(QStringLiteral("s"), QStringLiteral("Gm"), 1, 4)
      << numbered(QStringLiteral("s"), QStringLiteral("M"), 1, 3)
      << numbered(QStringLiteral("s"), QStringLiteral("V"), 1, 3)
      << numbered(QStringLiteral("c"), QStringLiteral("тип_G"), 1, 3)
      << numbered(QStringLiteral("c"), QStringLiteral("G"), 1, 3)
      << numbered(QStringLiteral("c"), QStringLiteral("ист_t"), 1, 4)
      << numbered(QStringLiteral("c"), QStringLiteral("P"), 1, 3)
      << numbered(QStringLiteral("c"), QStringLiteral("adr_RVL_"), 1, 6);
    for (const char *f : {"КодСхемы", "Формула", "число расходов", "число температур",
                          "число давлений", "счет тепла"})
        c << QStringLiteral("k.") + q(QString::fromUtf8(f));
    return c;
}

// Reads the columns of one result row in the order columns() lists them.
class RowCursor {
public:
    // Holds a reference, so the query must stay on the same row and outlive the cursor.
    explicit RowCursor(const QSqlQuery &query) : query_(query) {}
    QVariant next() { return query_.value(at_++); }
    int nextInt() { return next().toInt(); }
    bool nextBool() { return next().toInt() != 0; }
    double nextDouble() { return next().toDouble(); }
    // A measured value: notes whether the exchange program ever wrote one.
    double nextValue()
    {
        const QVariant v = next();
        anyValue = anyValue || !v.isNull();
        return v.toDouble();
    }
    // Sets the same mark as nextValue, but for an integer column.
    int nextFlags()
    {
        const QVariant v = next();
        anyValue = anyValue || !v.isNull();
        return v.toInt();
    }
    template <size_t N> void values(std::array<double, N> &out)
    {
        for (double &v : out)
            v = nextValue();
    }
    bool anyValue = false;
    // NULL becomes kNoLimit rather than 0, since 0 would act as a real bound. It leaves anyValue
    // alone: a limit is no sign that the meter was read.
    double nextLimit()
    {
        const QVariant v = next();
        return v.isNull() ? kNoLimit : v.toDouble();
    }
    QString nextText() { return next().toString(); }
    template <size_t N> void doubles(std::array<double, N> &out, size_t count = N)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = nextDouble();
    }
    template <size_t N> void ints(std::array<int, N> &out)
    {
        for (int &v : out)
            v = nextInt();
    }
private:
    const QSqlQuery &query_;
    int at_ = 0;
};

// Only the measured values go through values() and can set anyValue; the limits use doubles(), so
// limits entered for a meter that was never read do not make it look read.
void readChannelGroup(RowCursor &c, std::array<double, 4> &v, std::array<double, 4> &min,
                      std::array<double, 4> &max, std::array<double, 4> &dn, std::array<double, 4> &dv)
{
    c.values(v);
    c.doubles(min);
    c.doubles(max);
    c.doubles(dn);
    c.doubles(dv);
}

// Each call takes the next column, so the order of these statements matters even where the fields
// look independent.
MeterSourceRow readRow(const QSqlQuery &query)
{
    RowCursor c(query);
    MeterSourceRow r;
    r.key = c.nextInt();
    r.street = c.nextText();
    r.house = c.nextText();
    r.comment = c.nextText();
    r.number = c.nextInt();
    r.nk = c.nextText();
    r.telephone = c.nextText();
    r.switchedOff = c.nextBool();
    r.mapX = c.nextInt();
    r.mapY = c.nextInt();
    r.type = c.nextInt();
    r.systemType = c.nextInt();
    r.subscriber = c.nextText();
    r.group = c.nextText();
    r.comPort = c.nextInt();
    r.ipAddress = c.nextText();
    r.tcpPort = c.nextInt();
    r.zunetAddress = c.nextInt();
    r.modem = c.nextInt();
    r.deviceTypeName = c.nextText();
    r.systemTypeName = c.nextText();
    r.stateKey = c.nextInt();
    // The flag words come with the values of a read; the no-answer mark alone does not.
    r.exchangeFlags = c.nextFlags();
    r.noAnswer = c.nextBool();
    r.errorIB = c.nextFlags();
    r.W = c.nextValue();
    r.Wmin = c.nextLimit();
    r.Wmax = c.nextLimit();
    r.Q = c.nextValue();
    readChannelGroup(c, r.G, r.Gmin, r.Gmax, r.Gdn, r.Gdv);
    readChannelGroup(c, r.t, r.tmin, r.tmax, r.tdn, r.tdv);
    readChannelGroup(c, r.P, r.Pmin, r.Pmax, r.Pdn, r.Pdv);
    c.values(r.Gm);
    c.values(r.M);
    c.values(r.V);
    // Taken once all measured values and flag words have been consumed. If the joined state row is
    // missing, all of them are NULL and this is false.
    r.valuesRead = c.anyValue;
    for (QString &kind : r.flowKind)
        kind = c.nextText();
    c.ints(r.flowSource);
    c.ints(r.tempSource);
    c.ints(r.pressSource);
    c.ints(r.rvlAddress);
    r.schemeCode = c.nextText();
    r.formula = c.nextText();
    r.flowCount = c.nextInt();
    r.tempCount = c.nextInt();
    r.pressCount = c.nextInt();
    r.heatCounted = c.nextBool();
    return r;
}

// The keys run parallel to the rows, one for each in the same order. An order of 2, 0, 1 puts
// rows[2] first. Rows are moved out, so each index may occur only once in the order.
template <typename Row>
void sortInObjectListOrder(std::vector<Row> &rows, const std::vector<ObjectOrderKey> &keys)
{
    const std::vector<int> order = objectListOrder(keys);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (int i : order)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

// Always returns false, so callers can report and leave in one statement. The error pointer may be
// null.
bool failed(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = dispatcherdb::russianErrorText(query.lastError().text());
    return false;
}

std::array<float, 4> toFloats(const std::array<double, 4> &v)
{
    return {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
}

} // namespace

MeterStateReader::MeterStateReader(const QSqlDatabase &db) : db_(db) {}

// The left joins keep a heat system whose detail rows are missing; its columns then arrive as NULL
// and turn into empty texts, zeros or kNoLimit. One result row per heat system relies on each
// joined table having at most one row for its key.
QString MeterStateReader::rowsStatement()
{
    return QStringLiteral("SELECT ") + columns().join(QStringLiteral(", "))
         + QStringLiteral(" FROM \"Список_счетчиков\" o"
                          " LEFT JOIN \"Сост_сч\" s ON s.\"код_сч\" = o.\"Код_сч\""
                          " LEFT JOIN \"Счетчики\" c ON c.\"код_счетчика\" = o.\"Код_сч\""
                          " LEFT JOIN \"КодыСхем\" k ON k.\"индекс\" = c.\"индекс\""
                          " LEFT JOIN \"КодыСистем\" y ON y.\"Код\" = o.\"ТСистема\""
                          " LEFT JOIN \"Тип прибора\" d ON d.\"Код\" = o.\"Type\""
                          " ORDER BY o.\"Код_сч\"");
}

// On failure the vector may hold some rows, still unsorted, so it is to be used only when the
// result is true.
bool MeterStateReader::readRows(std::vector<MeterSourceRow> &rows, QString *error) const
{
    rows.clear();
    QSqlQuery query(db_);
    // Rows are visited once from first to last, so the driver need not cache the whole result.
    query.setForwardOnly(true);
    if (!query.exec(rowsStatement()))
        return failed(query, error);
    std::vector<ObjectOrderKey> keys;
    while (query.next()) {
        rows.push_back(readRow(query));
        const MeterSourceRow &r = rows.back();
        keys.push_back({r.street, r.house, r.type, r.key});
    }
    // next() returns false at the end of the data and on an error alike; this check keeps a broken
    // read from passing as a short list.
    if (query.lastError().isValid())
        return failed(query, error);
    sortInObjectListOrder(rows, keys);
    return true;
}

// Reads just the columns needed for sorting, with the same order keys as readRows, so that both
// give the same sequence for the same data.
bool MeterStateReader::readObjectKeys(std::vector<int> &keys, QString *error) const
{
    keys.clear();
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT \"Код_сч\", \"Улица\", \"Дом\", \"Type\" FROM \"Список_счетчиков\""
                                   " ORDER BY \"Код_сч\"")))
        return failed(query, error);
    std::vector<ObjectOrderKey> order;
    while (query.next()) {
        // The vector serves as the result and as the rows to sort; the key is also the last part
        // of the order key.
        keys.push_back(query.value(0).toInt());
        order.push_back({query.value(1).toString(), query.value(2).toString(), query.value(3).toInt(),
                         keys.back()});
    }
    if (query.lastError().isValid())
        return failed(query, error);
    sortInObjectListOrder(keys, order);
    return true;
}

// Overwrites the fields taken from the row but leaves StateText, StateColour and AlarmAcknowledged
// as they were, so SetMeterStatus receives the record with its earlier state.
void FillMeterState(MeterState &record, const MeterSourceRow &row, int rowIndex,
                    const ControlMaskLookup &masks, const AlarmSettings &settings, bool firstFill,
                    int *alarmCount)
{
    record.RowIndex = rowIndex;
    record.Group = row.group;
    record.Street = row.street;
    record.House = row.house;
    record.Subscriber = row.subscriber;
    record.Number = row.number;
    record.DeviceTypeName = row.deviceTypeName;
    record.Nk = row.nk;
    record.Comment = row.comment;
    record.SystemTypeName = row.systemTypeName;
    record.SchemeCode = row.schemeCode;
    record.Telephone = row.telephone;
    record.SwitchedOff = row.switchedOff;
    record.MapX = row.mapX;
    record.MapY = row.mapY;

    record.TempCount = row.tempCount;
    record.PressCount = row.pressCount;
    record.FlowCount = row.flowCount;
    record.HeatCounted = row.heatCounted;

    record.NoAnswer = row.noAnswer;
    record.ValuesRead = row.valuesRead;
    record.ExchangeFlags = row.exchangeFlags;
    record.ControlMask = masks.maskOf(row.key, 0);
    record.W = float(row.W);
    // A limit that is not set stays NaN through the conversion to float, so isLimitSet still works
    // on the record.
    record.Wmin = float(row.Wmin);
    record.Wmax = float(row.Wmax);
    record.MeterKey = row.key;

    // Works on the source row, so the stored doubles are compared and the changes made below for
    // impulse channels have no influence.
    record.AlarmMask = CalcAlarmMask(row, masks, settings.leakPercent);

    record.Q = float(row.Q);
    record.ZunetAddress = row.zunetAddress;
    record.Formula = row.formula;
    record.IpAddress = row.ipAddress;
    record.TcpPort = row.tcpPort;
    record.ComPort = row.comPort;
    record.Modem = row.modem;
    record.IbErrors = row.errorIB;

    record.t = toFloats(row.t);
    record.tmin = toFloats(row.tmin);
    record.tmax = toFloats(row.tmax);
    record.tdn = toFloats(row.tdn);
    record.tdv = toFloats(row.tdv);
    record.P = toFloats(row.P);
    record.Pmin = toFloats(row.Pmin);
    record.Pmax = toFloats(row.Pmax);
    record.Pdn = toFloats(row.Pdn);
    record.Pdv = toFloats(row.Pdv);
    record.G = toFloats(row.G);
    record.Gmin = toFloats(row.Gmin);
    record.Gmax = toFloats(row.Gmax);
    record.Gdn = toFloats(row.Gdn);
    record.Gdv = toFloats(row.Gdv);
    record.Gm = toFloats(row.Gm);
    record.TempSource = row.tempSource;
    // The row has three entries for these channels, so the fourth M and V of the record are not
    // written here.
    for (int k = 0; k < 3; ++k) {
        // An impulse channel shows 0 to Gdv as its limits and -1 for both Gdn and Gdv. With a
        // stored Gdv of 12.5 the record gets Gmin 0 and Gmax 12.5. This has to follow the array
        // copies above, which would otherwise overwrite it.
        if (row.flowKind[k] == kImpulseKind) {
            record.Gmin[k] = 0;
            record.Gmax[k] = float(row.Gdv[k]);
            record.Gdn[k] = -1.0f;
            record.Gdv[k] = -1.0f;
        }
        record.M[k] = float(row.M[k]);
        record.V[k] = float(row.V[k]);
        record.PressSource[k] = row.pressSource[k];
        record.FlowSource[k] = row.flowSource[k];
    }
    record.RvlAddress = row.rvlAddress;

    // Stays last, because the state is derived from the record and needs its fields and alarm mask
    // filled in.
    SetMeterStatus(record, firstFill, alarmCount, settings);
}

// Returns the alarm count gathered through the pointer handed to each fill.
int FillMeterStates(std::vector<MeterState> &set, const std::vector<MeterSourceRow> &rows,
                    const ControlMaskArray &masks, const AlarmSettings &settings, bool firstFill)
{
    const ControlMaskLookup lookup(masks);
    int alarmCount = 0;
    // Records beyond the shorter length keep their old contents. Keys are not compared, so the set
    // must already match the rows in size and order.
    const size_t n = std::min(set.size(), rows.size());
    for (size_t i = 0; i < n; ++i)
        FillMeterState(set[i], rows[i], int(i), lookup, settings, firstFill, &alarmCount);
    return alarmCount;
}

// Keeps the order of the rows, which is the form RebuildMeterStates takes as rowKeys.
std::vector<int> keysOf(const std::vector<MeterSourceRow> &rows)
{
    std::vector<int> keys;
    keys.reserve(rows.size());
    for (const MeterSourceRow &r : rows)
        keys.push_back(r.key);
    return keys;
}

} // namespace ws
