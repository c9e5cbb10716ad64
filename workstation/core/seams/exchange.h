#pragma once
// Exchange-program control as the start-up sees it. Until that control is built the
// default does nothing.
namespace ws {

class ExchangeSeam {
public:
    virtual ~ExchangeSeam() = default;
    // ListComPorts: the serial ports offered for meter links and the modem set-up.
    virtual void ListComPorts() {}
};

} // namespace ws
