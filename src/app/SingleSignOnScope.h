#pragma once
// Joins the single sign-on to the sign-on windows: the sign-on window's seams run the proxy
// attempt and the account mapping, and the host's introductory text after a single sign-on shows
// in the sign-on message window. For the lifetime of the object; the defaults are back after it.
#include "APi.h"

class SingleSignOnScope {
public:
    SingleSignOnScope();
    ~SingleSignOnScope();
    SingleSignOnScope(const SingleSignOnScope&) = delete;
    SingleSignOnScope& operator=(const SingleSignOnScope&) = delete;

private:
    decltype(SingleSignOnHooks::showIntroText) previousIntroText_;
};
