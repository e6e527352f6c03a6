#pragma once

#include <QObject>

// An object that lives in and serves the controller thread.
class Controller : public QObject
{
    Q_OBJECT
public:
    explicit Controller(QObject *parent = nullptr);

public slots:
    // Ends the event loop of the thread the controller belongs to.
    void quit();
};

// Makes the controller on the thread that calls create(); the caller owns the result.
class ControllerFactoryBase
{
public:
    virtual ~ControllerFactoryBase();
    virtual Controller *create() = 0;
};

template <class T> class ControllerFactory : public ControllerFactoryBase
{
public:
    Controller *create() override { return new T(); }
};
