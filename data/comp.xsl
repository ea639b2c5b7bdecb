<?xml version="1.0"?>
<!-- Shows a component library's description as a page: identity, then its properties,
     drivers and events in tables. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>

  <xsl:template match="/describecomp">
    <html>
      <head><title><xsl:value-of select="class"/></title></head>
      <body>
        <h2><xsl:value-of select="class"/></h2>
        <table>
          <tr><td><b>Library</b></td><td><xsl:value-of select="executable"/></td></tr>
          <tr><td><b>Version</b></td><td><xsl:value-of select="version"/></td></tr>
          <tr><td><b>Author</b></td><td><xsl:value-of select="author"/></td></tr>
        </table>
        <xsl:if test="property">
          <h3>Properties</h3>
          <table border="1" cellspacing="0" cellpadding="3">
            <tr><th>Name</th><th>Type</th><th>Units</th><th>Access</th><th>Init</th><th>Description</th></tr>
            <xsl:apply-templates select="property"/>
          </table>
        </xsl:if>
        <xsl:if test="driver">
          <h3>Drivers</h3>
          <table border="1" cellspacing="0" cellpadding="3">
            <tr><th>Name</th><th>Type</th><th>Units</th><th>Description</th></tr>
            <xsl:apply-templates select="driver"/>
          </table>
        </xsl:if>
        <xsl:if test="event">
          <h3>Events</h3>
          <table border="1" cellspacing="0" cellpadding="3">
            <tr><th>Name</th><th>Kind</th><th>Description</th></tr>
            <xsl:apply-templates select="event"/>
          </table>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="property">
    <tr>
      <td><xsl:value-of select="@name"/></td>
      <td><xsl:call-template name="kind"/></td>
      <td><xsl:value-of select="type/@unit"/></td>
      <td><xsl:value-of select="@access"/></td>
      <td><xsl:value-of select="@init"/></td>
      <td><xsl:value-of select="@descr"/></td>
    </tr>
  </xsl:template>

  <xsl:template match="driver">
    <tr>
      <td><xsl:value-of select="@name"/></td>
      <td><xsl:call-template name="kind"/></td>
      <td><xsl:value-of select="type/@unit"/></td>
      <td><xsl:value-of select="@descr"/></td>
    </tr>
  </xsl:template>

  <xsl:template match="event">
    <tr>
      <td><xsl:value-of select="@name"/></td>
      <td><xsl:value-of select="@kind"/></td>
      <td><xsl:value-of select="@descr"/></td>
    </tr>
  </xsl:template>

  <xsl:template name="kind">
    <xsl:choose>
      <xsl:when test="type/@array = 'T'"><xsl:value-of select="type/@kind"/> array</xsl:when>
      <xsl:when test="type/field">record</xsl:when>
      <xsl:otherwise><xsl:value-of select="type/@kind"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
