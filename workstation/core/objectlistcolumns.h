#pragma once
// The columns of the main window's object list (and of the errors list, which copies
// its layout): one row per heat system, or per group in the group view. The captions
// are objectListHeaders' (gridcaptions.h).

namespace ws {

namespace objectcolumn {
enum : int {
    Mark,               // ">" on the selected row
    RecordIndex,        // the row's index into the shown state records; empty in a group row
    Group,              // "Группа"
    Street,             // "Улица"; in a group row its members' mark ("Error", "Dogvr" or empty)
    House,              // "Дом"
    Subscriber,         // "№ абонента"
    MeterNumber,        // "№ Счетчика"
    MeterType,          // "Тип счетчика"
    Comment,            // "Комментарий"
    Channel,            // "№ Канала"
    SystemType,         // "Тип системы"
    Scheme,             // "Схема"
    State,              // "Состояние", the first of the value columns
    HeatPower,          // "W Гкал/ч"
    G1, G2, G3,         // flows, t/h or m3/h by [Obmen] F_rashod
    Ta,                 // "Ta °C"
    DT,                 // "dT °C"
    T1, T2, T3, T4,     // "t1 °C".."t4 °C"
    DP,                 // "dP атм"
    P1, P2, P3,         // "P1 атм".."P3 атм"
    Q,                  // "Q Гкал"
    Integrator1,        // "M1 т" or "V1 м3" by [Obmen] F_integr
    Integrator2,
    Integrator3,
};
// A group row keeps its members' mark where an object row has its street.
constexpr int GroupMark = Street;
static_assert(State == 12 && Integrator3 == 30, "objectListHeaders' layout");
} // namespace objectcolumn

} // namespace ws
