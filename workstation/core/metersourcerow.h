#pragma once
// One heat system as the database holds it: its Список_счетчиков row joined with its
// Сост_сч, Счетчики, КодыСхем, КодыСистем and "Тип прибора" rows. A missing detail
// row leaves empty texts, 0 and false. Values and limits keep the stored doubles:
// the alarm checks compare those, not the single-precision copies of the records.
#include <QString>
#include <array>

namespace ws {

struct MeterSourceRow {
    // Список_счетчиков
    int key = 0;                 // Код_сч
    QString street, house, comment, nk, telephone, subscriber, group, ipAddress;
    int number = 0;
    bool switchedOff = false;    // отключен
    int mapX = 0, mapY = 0;      // Координата X, Координата Y
    int type = 0;                // Type
    int systemType = 0;          // ТСистема
    int comPort = 0, tcpPort = 0, zunetAddress = 0, modem = 0;
    // Тип прибора, КодыСистем
    QString deviceTypeName;
    QString systemTypeName;
    // Сост_сч
    int stateKey = 0;            // код_сч of the state row (0 when there is none)
    int exchangeFlags = 0;       // сбои_обмена
    bool noAnswer = false;       // ошибки
    int errorIB = 0;             // ErrorIB
    double W = 0, Wmin = 0, Wmax = 0, Q = 0;   // Wmin, Wmax: kNoLimit when NULL
    std::array<double, 4> G{}, Gmin{}, Gmax{}, Gdn{}, Gdv{};
    std::array<double, 4> t{}, tmin{}, tmax{}, tdn{}, tdv{};
    std::array<double, 4> P{}, Pmin{}, Pmax{}, Pdn{}, Pdv{};
    std::array<double, 4> Gm{};
    std::array<double, 3> M{}, V{};
    // Some measured value or flag word above is stored: false for a heat system whose
    // values the exchange program never wrote (no Сост_сч row, or one that holds only
    // the no-answer mark, as for a meter polled only for an answer).
    bool valuesRead = true;
    // Счетчики
    std::array<QString, 3> flowKind;   // тип_G1..3; "и" is an impulse channel
    std::array<int, 3> flowSource{};   // G1..G3
    std::array<int, 4> tempSource{};   // ист_t1..4
    std::array<int, 3> pressSource{};  // P1..P3
    std::array<int, 6> rvlAddress{};   // adr_RVL_1..6
    // КодыСхем
    QString schemeCode, formula;
    int flowCount = 0, tempCount = 0, pressCount = 0;
    bool heatCounted = false;
};

} // namespace ws
