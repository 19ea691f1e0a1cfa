#pragma once

// One point handed to the polyline encoder: degrees and metres, in this order.
struct GeoPolylineElement
{
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
};
