/*
 * Host versions of the transport types: constructors and destructors do nothing, and each start or
 * stop hook only logs its qualified name to the host call log for tests to read.
 */
#include "zul/core/Transport.h"

#include "engine/host/HostControl.h"

namespace zul::core {

Transport::Transport() = default;
Transport::~Transport() = default;
void Transport::doRequestTransportStart() { engine::host::recordCall("Transport::doRequestTransportStart"); }
void Transport::doRequestTransportStop() { engine::host::recordCall("Transport::doRequestTransportStop"); }

TransportNode::TransportNode() = default;
TransportNode::~TransportNode() = default;
void TransportNode::transportStarted() { engine::host::recordCall("TransportNode::transportStarted"); }
void TransportNode::transportStopped() { engine::host::recordCall("TransportNode::transportStopped"); }

}  // namespace zul::core
