<?xml version="1.0" encoding="UTF-8"?>
<xls:XLS xmlns:xls="http://www.opengis.net/xls" xmlns:gml="http://www.opengis.net/gml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="1.1">
  <xls:ResponseHeader/>
  <xls:Response requestID="1" version="1.1">
    <xls:DetermineRouteResponse>
      <xls:RouteSummary>
        <xls:TotalTime>PT1H2M</xls:TotalTime>
        <xls:TotalDistance uom="KM" value="28.4"/>
      </xls:RouteSummary>
      <xls:RouteGeometry>
        <gml:LineString srsName="EPSG:4326">
          <gml:pos>7.4474 46.9480</gml:pos>
          <gml:pos>7.4520 46.9410</gml:pos>
          <gml:pos>7.5012 46.9011</gml:pos>
          <gml:pos>7.6280 46.7580</gml:pos>
        </gml:LineString>
      </xls:RouteGeometry>
      <xls:RouteGeometry>
        <gml:LineString srsName="EPSG:4326">
          <gml:pos>7.6280 46.7580 560</gml:pos>
          <gml:pos>0 0</gml:pos>
          <gml:pos>7.6290</gml:pos>
          <gml:pos>7.6300 46.7590</gml:pos>
        </gml:LineString>
      </xls:RouteGeometry>
    </xls:DetermineRouteResponse>
  </xls:Response>
</xls:XLS>
