#pragma once
// What the programs that dial a meter through a Hayes modem share: the dial string
// and the test of a dial's answer.
#include <QString>

namespace protocol {

// The telephone kept to dial characters (digits, * # + A-D and the modifiers
// P T W , ! @): anything else could end the dial string and run as a modem command.
QString dialCharacters(const QString &phone);
// A dial's answer line reports a connection: it begins with "CONNECT" or "CARRIER"
// (so "NO CARRIER" does not).
bool isConnectReply(const QString &reply);

} // namespace protocol
