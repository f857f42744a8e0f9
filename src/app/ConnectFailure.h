#pragma once
// The line shown under "Connection to server could not be established!": which end the connect,
// the sign-on or a call came to, and what the user can do about it, read from what the broker
// reports. One message covers them all; this line tells them apart.
#include <string>

class EBrokerError;

// A connect, sign-on or call that raised error; loginErrorText is the broker's LogIn.ErrorText,
// where the sign-on leaves its reason.
std::string connectFailureReason(const EBrokerError& error, const std::string& loginErrorText);
// A port text that is no port, so nothing was tried.
std::string badPortReason(const std::string& port);
// A reply the broker could not read (not a number where one was due).
std::string unreadableReplyReason();
// The message, of its own, when the host did not let the user open the application context: the
// connection was made, so it names the context and not the connection.
std::string contextRefusedText(const std::string& context);
