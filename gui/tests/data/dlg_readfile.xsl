<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/">
    <html><body><p>LEAK=<xsl:value-of select="document('dlg_describe.xml')/describecomp/class"/></p></body></html>
  </xsl:template>
</xsl:stylesheet>
