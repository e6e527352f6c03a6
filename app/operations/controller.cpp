/*
 * Lets the controller stop its own thread, and defines the factory base destructor.
 */
#include "controller.h"

#include <QThread>

Controller::Controller(QObject *parent) : QObject(parent) {}

void Controller::quit()
{
    thread()->quit();
}

ControllerFactoryBase::~ControllerFactoryBase() = default;
