#pragma once

struct MRRouteDocumentInterfaces;

// What a route document implements so that windows below it reach its parts: it fills in the
// objects that answer each narrow interface (the document itself or one of the objects it owns).
class MRRouteDocumentInterfaceSource
{
public:
    virtual ~MRRouteDocumentInterfaceSource() = default;
    virtual MRRouteDocumentInterfaces routeDocumentInterfaces() = 0;
};
