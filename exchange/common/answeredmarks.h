#pragma once
// AnsweredMarks: which parts of one meter poll arrived. The Dravel and KM-5 polls set
// them and their database writers write only what is marked. The caller clears them
// before every meter poll; the values they mark are kept from poll to poll.
#include <QtGlobal>

namespace exchange {

struct AnsweredMarks {
    bool stateFlags = false;
    bool instantValues = false;
    bool formula = false;          // the formula answer (KM-5: the scheme answer)
    bool sources = false;          // Dravel channel sources
    bool ibFlags = false;          // at least one measuring-block flags answer (Dravel)
    quint16 addressBits = 0;       // bit i: address and nominal diameter of source index i (Dravel)
    quint8 limitGroups = 0;        // bit g: limits of channel group g (Dravel)
    bool t4Limits = false;         // Dravel
    quint8 integrators = 0;        // bit j: the j-th integrator (Dravel selectors 0-5, 21; KM-5 Q, M1, M2, M3)
    bool rvlList = false;          // Dravel valve-controller list

    void clear() { *this = AnsweredMarks(); }
    // Something to write. The address marks do not count: addresses are asked only
    // after a sources answer, which is marked itself.
    bool any() const
    {
        return stateFlags || instantValues || formula || sources || ibFlags || limitGroups != 0
            || t4Limits || integrators != 0 || rvlList;
    }
};

} // namespace exchange
