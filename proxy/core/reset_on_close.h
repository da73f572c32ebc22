#pragma once

// Prepares a connected TCP socket so that closing it ends the connection with
// a reset instead of a FIN, provided the peer has acknowledged every byte sent
// (a reset would throw away anything still in flight, so such a socket is left
// to close the ordinary way). The server side closes first after each request,
// and a FIN there leaves a TIME_WAIT entry behind: tens of thousands of them
// crowd the local port range until connect() stalls searching it.
void ArmResetOnClose(int descriptor);
