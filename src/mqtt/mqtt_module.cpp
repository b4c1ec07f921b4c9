// The MQTT module's entry: the one symbol the module shows (the link keeps
// the rest of it, and of the libraries linked in, to itself).
#include "mqtt/mqtt_publisher.h"

extern "C" __attribute__((visibility("default"))) co2::MqttPublishing*
co2_make_mqtt_publisher_v1(co2::MqttPublisherStart* start)
{
    return new co2::MqttPublisher(std::move(start->settings), std::move(start->sensorId), std::move(start->device),
                                  start->context, std::move(start->report));
}
