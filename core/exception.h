#ifndef QUIVA_CORE_EXCEPTION_H
#define QUIVA_CORE_EXCEPTION_H

#include <glibmm/exception.h>
#include <glibmm/ustring.h>

// The exception family: every failure carries a finished, translated message
// for the user. Constructing one leaves a debug line "Exception: <message>".
class Exception : public Glib::Exception
{
public:
    explicit Exception(const Glib::ustring& message);
    ~Exception() throw() override;
    Glib::ustring what() const override;

private:
    Glib::ustring message;
};

// The message followed by ": " and the text of errno at construction time,
// so construct it before anything else can change errno.
class SystemException : public Exception
{
public:
    explicit SystemException(const Glib::ustring& message);
    ~SystemException() throw() override;
};

// A demultiplexer read that saw no data in time.
class TimeoutException : public Exception
{
public:
    explicit TimeoutException(const Glib::ustring& message);
    ~TimeoutException() throw() override;
};

// The message of the exception being handled, in the user's words ("An
// unhandled error occurred" for one of no known kind); call only inside a
// catch handler.
Glib::ustring get_current_exception_text();

#endif
