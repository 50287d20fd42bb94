#pragma once

namespace zul::core {

// The engine's transport as the devices see it: they may ask it to start or stop.
class Transport {
public:
    Transport();
    virtual ~Transport();
    Transport(Transport const&) = delete;
    Transport& operator=(Transport const&) = delete;

    virtual void doRequestTransportStart();
    void doRequestTransportStop();
};

// A part of the engine that follows the transport; devices pass on its start and stop.
class TransportNode {
public:
    TransportNode();
    virtual ~TransportNode();
    TransportNode(TransportNode const&) = delete;
    TransportNode& operator=(TransportNode const&) = delete;

    void transportStarted();
    void transportStopped();
};

}  // namespace zul::core
